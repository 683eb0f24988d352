// The launcher's logic in-process (the sanitizer build checks it there): the
// reports it gives, for the cases the program's own tests cannot make.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "launcher/ParcelFile.h"
#include "launcher/ParcelLauncher.h"
#include "platform/SettingsStore.h"
#include "tests/launcher/ParcelTestSupport.h"

namespace fs = std::filesystem;
using Outcome = ParcelLauncher::Outcome;
using parceltest::MixBytes;
using parceltest::ParcelSandbox;
using parceltest::PlayerStart;

namespace {

// The launcher writes into the current folder: each case runs in one of its own.
class ParcelLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::create_directories(folder_);
    fs::current_path(folder_);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    // No player of this machine's may take part: PATH names an empty folder.
    fs::create_directories(box_.folder() / "empty");
    SetPath(box_.folder() / "empty");
  }
  void TearDown() override {
    fs::current_path(previous_);
    SetPath(savedPath_);
  }
  static void SetPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
  std::string SelfExtracting(const std::string& where, const std::vector<uint8_t>& mix) const {
    std::vector<uint8_t> file = MixBytes(ParcelFile::kHeadSize, 8);
    file.insert(file.end(), mix.begin(), mix.end());
    parceltest::WriteBytes(where, file, 0644);
    return where;
  }

  ParcelSandbox box_;
  std::string folder_ = box_.folder() / "run";
  fs::path previous_;
  std::string savedPath_;
};

TEST_F(ParcelLauncherTest, StartsThePlayerWithTheMixAfterAnyHead) {
  box_.RegisterStandIn();
  // The head is filler with no program magic put into it, and the file is written without execute
  // permission (0644): Run needs only to read it and skip kHeadSize bytes.
  std::vector<uint8_t> file = MixBytes(ParcelFile::kHeadSize, 8);
  const std::vector<uint8_t> mix = MixBytes(90000, 9);
  file.insert(file.end(), mix.begin(), mix.end());
  parceltest::WriteBytes(box_.folder() / "sfx", file, 0644);
  const ParcelLauncher::Report report =
      ParcelLauncher::Run(box_.folder() / "sfx", SettingsStore(box_.hive()));
  EXPECT_EQ(report.outcome, Outcome::kStarted) << report.subject << ": " << report.reason;
  PlayerStart start;
  // The player is a process of its own, so its record has to be waited for; without one the checks
  // below would have nothing to compare.
  ASSERT_TRUE(box_.AwaitPlayerStart(&start));
  // The mix is passed by a bare name, which the player can find only if it starts in the folder
  // the launcher wrote to, hence the folder check below.
  EXPECT_EQ(start.argv, (std::vector<std::string>{box_.StandIn(), "music.kvm"}));
  EXPECT_EQ(start.mixAtStart, mix);
  // canonical resolves symbolic links, so a temporary folder reached through one still compares
  // equal.
  EXPECT_EQ(start.folder, fs::canonical(folder_).string());
}

TEST_F(ParcelLauncherTest, WithoutAUsableRegisteredPlayerTheSystemsStarts) {
  // The stand-in is a "tunebox" in a folder of its own.
  const std::string players = fs::path(box_.StandIn()).parent_path();
  const std::vector<uint8_t> mix = MixBytes(5000, 3);
  struct Case {
    const char* name;
    std::string ownFile;
    std::string registered;  // "" registers nothing
    std::string path;
  };
  const std::vector<Case> cases = {
      {"on PATH", SelfExtracting(box_.folder() / "sfx", mix), "", players},
      {"on PATH, the registered one gone", box_.folder() / "sfx", box_.folder() / "gone", players},
      {"beside the launcher", SelfExtracting(players + "/sfx", mix), "", box_.folder() / "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore store(box_.hive());
    ASSERT_TRUE(store.DeleteKey(ParcelLauncher::kAppPathsKey));
    if (!c.registered.empty()) box_.Register(c.registered);
    SetPath(c.path);
    const ParcelLauncher::Report report = ParcelLauncher::Run(c.ownFile, store);
    EXPECT_EQ(report.outcome, Outcome::kStarted) << report.subject << ": " << report.reason;
    PlayerStart start;
    ASSERT_TRUE(box_.AwaitPlayerStart(&start));
    EXPECT_EQ(start.argv, (std::vector<std::string>{box_.StandIn(), "music.kvm"}));
    EXPECT_EQ(start.mixAtStart, mix);
  }
}

// The cases also fix the order of the checks: "player not installed" and "player gone" use the
// short file too, yet report the player, so the player is looked up before the file's length is
// judged.
TEST_F(ParcelLauncherTest, ReportsWhatWentWrongWithWhat) {
  struct Case {
    const char* name;
    std::string ownFile;
    std::string player;  // registered; "" registers nothing
    Outcome outcome;
    std::string subject;
    std::string reason;
  } cases[] = {
      {"own file missing", box_.folder() / "nothing", box_.StandIn(), Outcome::kSelfUnreadable,
       box_.folder() / "nothing", "No such file or directory"},
      {"own file a folder", box_.folder().path(), box_.StandIn(), Outcome::kSelfUnreadable,
       box_.folder().path(), "not a file"},
      {"own file short", box_.folder() / "short", box_.StandIn(), Outcome::kSelfTooShort,
       box_.folder() / "short", ""},
      {"player not installed", box_.folder() / "short", "", Outcome::kNotInstalled, "", ""},
      {"player gone", box_.folder() / "short", box_.folder() / "gone", Outcome::kPlayerNotProgram,
       box_.folder() / "gone", "No such file or directory"},
  };
  parceltest::WriteBytes(box_.folder() / "short", MixBytes(ParcelFile::kHeadSize - 1, 10));
  for (const Case& c : cases) {
    SettingsStore store(box_.hive());
    ASSERT_TRUE(store.DeleteKey(ParcelLauncher::kAppPathsKey));
    if (!c.player.empty()) box_.Register(c.player);
    const ParcelLauncher::Report report = ParcelLauncher::Run(c.ownFile, store);
    EXPECT_EQ(report.outcome, c.outcome) << c.name;
    EXPECT_EQ(report.subject, c.subject) << c.name;
    EXPECT_EQ(report.reason, c.reason) << c.name;
    if (c.outcome == Outcome::kSelfTooShort) {
      EXPECT_EQ(report.ownSize, ParcelFile::kHeadSize - 1);
    }
    // A failed run leaves no mix behind, whichever step it failed at.
    EXPECT_FALSE(fs::exists(folder_ + "/music.kvm")) << c.name;
  }
  // Asked once after the loop, so a start by any of the cases would show here.
  PlayerStart start;
  EXPECT_FALSE(box_.TakePlayerStart(&start));
}

}  // namespace
