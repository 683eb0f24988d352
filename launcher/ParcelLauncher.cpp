#include "launcher/ParcelLauncher.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "launcher/ParcelFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/SettingsStore.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace {

using Outcome = ParcelLauncher::Outcome;
using Report = ParcelLauncher::Report;

// The copy goes through this much memory at a time: a mix may be far larger.
constexpr size_t kCopyChunk = 64 * 1024;

Report Said(Outcome outcome, std::string subject = {}, std::string reason = {}) {
  Report report;
  report.outcome = outcome;
  report.subject = std::move(subject);
  report.reason = std::move(reason);
  return report;
}

// Nothing wrong so far: each step says so with the outcome of the whole run.
Report NothingWrong() {
  return Said(Outcome::kStarted);
}

// The own file's path as the user knows it (the link's target for /proc's).
std::string ShownPath(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : path;
}

// Why a path is no program the system can run; empty when it is one.
std::string NotAProgram(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a file";
  if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
  return {};
}

// The player the system has without a per-user step: `tunebox` beside the
// launcher's own file (a bundle), else on PATH (a package's /usr/bin/tunebox).
// Empty when there is none.
std::string SystemPlayer(const std::string& ownFile) {
  const std::string own = ShownPath(ownFile);
  const size_t slash = own.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = own.substr(0, slash + 1) + ParcelLauncher::kPlayerProgram;
    if (NotAProgram(beside).empty()) return beside;
  }
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry is the current folder, where a mix was just written by
    // whoever sent it: not a place to take a program from.
    if (end > start && dirs[start] == '/') {
      const std::string candidate =
          dirs.substr(start, end - start) + "/" + ParcelLauncher::kPlayerProgram;
      if (NotAProgram(candidate).empty()) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// The registered player's path, or why there is none; a path that the system
// cannot run as a program is refused here, before anything is written.
Report FindRegisteredPlayer(const SettingsStore& store, std::string* player) {
  if (!store.KeyExists(ParcelLauncher::kAppPathsKey)) return Said(Outcome::kNotInstalled);
  const std::optional<std::string> value = store.Read(ParcelLauncher::kAppPathsKey, "");
  if (!value || value->empty()) return Said(Outcome::kNoPlayerPath);
  const std::string why = NotAProgram(*value);
  if (!why.empty()) return Said(Outcome::kPlayerNotProgram, *value, why);
  *player = *value;
  return NothingWrong();
}

// The registered player, else the system's; the registered one's trouble is
// what is said when there is neither.
Report FindPlayer(const std::string& ownFile, const SettingsStore& store, std::string* player) {
  Report registered = FindRegisteredPlayer(store, player);
  if (registered.outcome == Outcome::kStarted) return registered;
  const std::string system = SystemPlayer(ownFile);
  if (system.empty()) return registered;
  *player = system;
  return NothingWrong();
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// Copies everything after the head of `own` into "music.kvm", which appears
// whole or not at all: a second run in the same folder never leaves a torn file.
Report WriteMix(const std::string& ownFile) {
  const UniqueFd own = FileOps::Open(ownFile, O_RDONLY);
  if (!own) return Said(Outcome::kSelfUnreadable, ShownPath(ownFile), std::strerror(errno));
  struct stat st;
  if (::fstat(own.get(), &st) != 0) {
    return Said(Outcome::kSelfUnreadable, ShownPath(ownFile), std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return Said(Outcome::kSelfUnreadable, ShownPath(ownFile), "not a file");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < ParcelFile::kHeadSize) {
    Report report = Said(Outcome::kSelfTooShort, ShownPath(ownFile));
    report.ownSize = size;
    return report;
  }

  AtomicFile::Options options;
  // A working copy: the self-extracting file itself stays, so a system crash
  // costs nothing that the next run does not write again.
  options.durability = AtomicFile::Durability::kRenameOnly;
  Result<AtomicFile> mix = AtomicFile::Create(ParcelLauncher::kMixName, options);
  if (!mix) return Said(Outcome::kMixNotWritten, CurrentFolder(), mix.error());

  unsigned char copyBuffer[kCopyChunk];
  off_t offset = static_cast<off_t>(ParcelFile::kHeadSize);
  for (;;) {
    const ssize_t got = ::pread(own.get(), copyBuffer, sizeof copyBuffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Said(Outcome::kSelfUnreadable, ShownPath(ownFile), std::strerror(errno));
    if (got == 0) break;
    Status written = mix->Write(copyBuffer, static_cast<size_t>(got));
    if (!written) return Said(Outcome::kMixNotWritten, CurrentFolder(), written.error());
    offset += got;
  }
  Status committed = mix->Commit();
  if (!committed) return Said(Outcome::kMixNotWritten, CurrentFolder(), committed.error());
  return NothingWrong();
}

// Starts {player, "music.kvm"} in the current folder, in a session of its own
// (as a desktop's launcher would: closing the launcher's terminal leaves it
// running), and does not wait for it.
Report StartPlayer(const std::string& player) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(player.c_str()), const_cast<char*>(ParcelLauncher::kMixName),
                  nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, player.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return Said(Outcome::kPlayerNotStarted, player, std::strerror(rc));
  return Said(Outcome::kStarted);
}

}  // namespace

Report ParcelLauncher::Run() {
  return Run(kOwnFile, SettingsStore());
}

Report ParcelLauncher::Run(const std::string& ownFile, const SettingsStore& store) {
  std::string player;
  Report found = FindPlayer(ownFile, store, &player);
  if (found.outcome != Outcome::kStarted) return found;
  Report written = WriteMix(ownFile);
  if (written.outcome != Outcome::kStarted) return written;
  return StartPlayer(player);
}
