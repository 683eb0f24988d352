/*
 * Builds per-user paths from the environment as plain strings; nothing is created, and only the
 * music folder is checked for existence. Cache and Data share one lookup that falls back to a
 * subfolder of the home folder, while Music parses a small text file found through the config
 * folder. An empty string means no answer, so it is tested for before anything is appended to it.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/FileOps.h"

namespace {

// The most of user-dirs.dirs that is read: the file holds a few short lines.
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

// A null pointer, as getenv gives for an unset variable, counts as not absolute, so unset, empty
// and relative values all take the same fallback.
bool Absolute(const char* value) {
  return value && value[0] == '/';
}

std::string PasswordHome() {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A user without an entry gives a zero return and a null result, so both are tested. The entry's
  // strings lie in buffer, so pw_dir must be copied before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return Absolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(static_cast<size_t>(kMaxUserDirsBytes), '\0');
  in.read(text.data(), kMaxUserDirsBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string UserFolders::Home() {
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return home;
  return PasswordHome();
}

std::string UserFolders::BaseFolder(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (Absolute(value)) return std::string(value) + "/" + kProgramName;
  const std::string home = Home();
  if (home.empty()) return {};
  return home + "/" + homeRelative + "/" + kProgramName;
}

std::string UserFolders::Cache() {
  return BaseFolder("XDG_CACHE_HOME", ".cache");
}

std::string UserFolders::Data() {
  return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string UserFolders::UserDirFrom(const std::string& text, const std::string& name,
                                     const std::string& home) {
  const std::string key = "XDG_" + name + "_DIR=";
  std::istringstream lines(text);
  std::string line, value;
  // The last line that sets it wins, as when the shell sources the file.
  while (std::getline(lines, line)) {
    line = Trimmed(line);
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    if (v == "$HOME") {
      v = home;
    } else if (v.rfind("$HOME/", 0) == 0) {
      // Dropping five characters removes "$HOME" but keeps the slash: with home "/home/u",
      // "$HOME/Music" becomes "/home/u/Music".
      v = home + v.substr(5);
    } else if (v.empty() || v.front() != '/') {
      // A line with an unusable value is skipped, so an earlier good one still stands.
      continue;
    }
    value = v;
  }
  return value;
}

std::string UserFolders::Music() {
  const std::string home = Home();
  if (home.empty()) return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string configFolder = Absolute(config) ? std::string(config) : home + "/.config";
  const std::string music =
      UserDirFrom(ReadSmallFile(configFolder + "/user-dirs.dirs"), "MUSIC", home);
  if (!music.empty() && FileOps::FolderExists(music)) return music;
  return home;
}
