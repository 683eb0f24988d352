/*
 * Checks how the cache, data and music folders are worked out from environment variables and from
 * the user-dirs.dirs file. Each test that touches the environment goes through a guard object that
 * restores the old values, so tests do not affect one another. The parsing of the file is tested
 * on plain text first, then the music folder is followed through a real temporary home as the file
 * and the folder appear.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "platform/UserFolders.h"
#include "tests/support/TempFolder.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  ~Environment() {
    // Values go back newest first. If one name was set twice, the value from before the first
    // change is restored last and so is the one that remains.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  // A null value removes the variable, which is not the same as setting it to an empty string.
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv that follows.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UserFoldersTest, CacheAndDataFollowTheBaseDirectories) {
  struct Case {
    const char* cacheHome;
    const char* dataHome;
    std::string cache, data;
  };
  const std::vector<Case> cases = {
      {"/x/cache", "/x/data", "/x/cache/tunebox", "/x/data/tunebox"},
      {nullptr, nullptr, "/home/u/.cache/tunebox", "/home/u/.local/share/tunebox"},
      // A relative value does not count (the base directory rules).
      {"rel/cache", "", "/home/u/.cache/tunebox", "/home/u/.local/share/tunebox"},
  };
  for (const Case& c : cases) {
    // A guard for each case puts the environment back before the next case starts.
    Environment env;
    env.Set("HOME", "/home/u");
    env.Set("XDG_CACHE_HOME", c.cacheHome);
    env.Set("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(UserFolders::Cache(), c.cache);
    EXPECT_EQ(UserFolders::Data(), c.data);
  }
}

TEST(UserFoldersTest, UserDirsLinesAsXdgUserDirReadsThem) {
  const std::string text =
      "# comment\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
      "XDG_VIDEOS_DIR=\"/srv/videos\"\n"
      "XDG_PICTURES_DIR=relative\n"
      "XDG_TEMPLATES_DIR=\"$HOME\"\n";
  // $HOME in the text is replaced by the third argument, here /h, whatever the HOME variable
  // holds.
  EXPECT_EQ(UserFolders::UserDirFrom(text, "MUSIC", "/h"), "/h/Musik");
  EXPECT_EQ(UserFolders::UserDirFrom(text, "VIDEOS", "/h"), "/srv/videos");
  EXPECT_EQ(UserFolders::UserDirFrom(text, "PICTURES", "/h"), "");
  EXPECT_EQ(UserFolders::UserDirFrom(text, "TEMPLATES", "/h"), "/h");
  EXPECT_EQ(UserFolders::UserDirFrom(text, "DOWNLOAD", "/h"), "");
  // The last line wins, as when the shell sources the file.
  EXPECT_EQ(UserFolders::UserDirFrom(text + "XDG_MUSIC_DIR=\"/m\"\n", "MUSIC", "/h"), "/m");
}

TEST(UserFoldersTest, MusicIsTheUsersMusicFolderElseHome) {
  const TempFolder home("userfolders");
  Environment env;
  env.Set("HOME", home.path().c_str());
  // With this variable unset, the lookup falls back to .config under HOME, where the test writes
  // its file.
  env.Set("XDG_CONFIG_HOME", nullptr);
  // No user-dirs.dirs: the home folder.
  EXPECT_EQ(UserFolders::Music(), home.path());
  ASSERT_TRUE(FileOps::CreateFolder(home / ".config"));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Music reads it.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
  // Named but not there: a file dialog could not open it.
  EXPECT_EQ(UserFolders::Music(), home.path());
  ASSERT_TRUE(FileOps::CreateFolder(home / "Tunes"));
  EXPECT_EQ(UserFolders::Music(), home / "Tunes");
}

}  // namespace
