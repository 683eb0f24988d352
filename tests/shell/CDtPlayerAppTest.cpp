/*
 * Drives the application object through start-up, window placement and shutdown against a settings
 * hive and skin packages made in a scratch folder. Tests store values, call StartUp, InitInstance
 * or a placement method on the global theApp, and compare what it ended up with: skin, folders,
 * flags, exit status. theApp and the dialog colours outlive a test, so the fixture resets what the
 * next test depends on, and tests that loop over settings delete or replace the hive for each
 * case. Message boxes are collected in a list, which lets a test prove that a fallback said
 * nothing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DialogColours.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"
#include "platform/window/Dialog.h"
#include "platform/window/WindowSystem.h"
#include "player/settings/PlayerSettings.h"
#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/SkinFixture.h"

namespace fs = std::filesystem;
namespace ps = PlayerSettings;

namespace {

struct Value {
  const char* subKey;
  const char* name;
  std::string text;
};

class CDtPlayerAppTest : public ShellTest {
 protected:
  CDtPlayerAppTest() : skins_(scratch_ / "skins") {
    fs::create_directories(skins_);
    // InitInstance gives up on an empty command line, so the tests start with one that names a
    // mix.
    theApp.cmdLine = "music.kvm";
    theApp.mainDlg = nullptr;
    CDtPlayerApp::SetMessageBoxHook([this](const std::string& text, const std::string& title) {
      boxes_.push_back(title + ": " + text);
    });
  }
  ~CDtPlayerAppTest() override {
    // The hook holds this fixture's address, so it must go before the fixture does.
    CDtPlayerApp::SetMessageBoxHook(nullptr);
    theApp.mainDlg = nullptr;
    // StartUp puts a skin's colours into the global dialog colours; the defaults come back here
    // for the next test.
    SetDialogColours(kDefaultDialogColours);
  }

  // A package that loads, or one that lacks a required entry.
  void WriteSkin(const std::string& name, bool loads = true) {
    SkinFixture fixture;
    // Leaving out one required rectangle gives a package that exists on disk but fails to load,
    // which the fallback tests need.
    if (!loads) fixture.Omit(SkinFixture::kVisRect);
    ASSERT_FALSE(fixture.WriteTo(skins_, name).empty()) << name;
  }
  void UseScratchSkins() { Store(ps::kLocationsKey, ps::kSkinsValue, skins_); }
  void WriteHive(const std::string& bytes) { std::ofstream(hive_, std::ios::binary) << bytes; }

  // Joining an empty name gives the program folder with its trailing slash, so callers add a name
  // directly.
  static std::string ProgramDir() { return ProgramFolder::Join(""); }

  std::string skins_;
  std::vector<std::string> boxes_;
};

TEST_F(CDtPlayerAppTest, ConstructionGivesTheSkinItsStartingSizes) {
  CDtPlayerApp app;
  EXPECT_EQ(app.skin.windowWidth, 480);
  EXPECT_EQ(app.skin.windowHeight, 360);
  EXPECT_EQ(app.skin.visWidth, 255);
  EXPECT_EQ(app.skin.visHeight, 172);
  EXPECT_EQ(app.mainDlg, nullptr);
  EXPECT_FALSE(app.mixLoaded || app.eqEnabled || app.volumeLive || app.songEnded);
  EXPECT_EQ(app.loadingSeconds, 0);
  EXPECT_EQ(app.exitStatus, AppExit::kClosed);
}

TEST_F(CDtPlayerAppTest, SettingsComeFromTheHiveWithTheirDefaults) {
  // A value exactly as long as the buffer already counts as too long to be read.
  const std::string tooLong(CReg::kValueBufferBytes, 'm');
  struct Case {
    const char* name;
    std::vector<Value> values;
    const char* skin;
    std::optional<std::string> musicDir;  // nothing: the user's music folder
    int lastVisual;
    bool eqEnabled;
  };
  // Each case stores only what it names, so the other columns show the defaults: skin Marzet, the
  // user's music folder, visual 1 and eqEnabled true. Numbers are read from their leading digits,
  // so "9 lives" is 9 and "abc" is 0. A flag is on for a number other than 0: "-3" turns it on,
  // while "on" reads as 0 and turns it off.
  const std::vector<Case> cases = {
      {"only the skins folder", {}, "Marzet", std::nullopt, 1, true},
      {"every value",
       {{ps::kSettingsKey, ps::kSkinValue, "Amber"},
        {ps::kLocationsKey, ps::kMusicValue, "/srv/music/"},
        {ps::kSettingsKey, ps::kLastVisualValue, "4"},
        {ps::kSettingsKey, ps::kEqEnabledValue, "0"}},
       "Amber",
       "/srv/music/",
       4,
       false},
      {"numbers that are not numbers read as 0",
       {{ps::kSettingsKey, ps::kLastVisualValue, "abc"},
        {ps::kSettingsKey, ps::kEqEnabledValue, "on"}},
       "Marzet",
       std::nullopt,
       0,
       false},
      {"leading digits count, out-of-range visuals are the window's business",
       {{ps::kSettingsKey, ps::kLastVisualValue, "9 lives"},
        {ps::kSettingsKey, ps::kEqEnabledValue, "-3"}},
       "Marzet",
       std::nullopt,
       9,
       true},
      {"a value too long for its buffer is the default",
       {{ps::kLocationsKey, ps::kMusicValue, tooLong}},
       "Marzet",
       std::nullopt,
       1,
       true},
      {"the values of other keys are not ours",
       {{ps::kPlayerKey, ps::kSkinValue, "Amber"}, {ps::kLocationsKey, ps::kLastVisualValue, "3"}},
       "Marzet",
       std::nullopt,
       1,
       true},
  };
  WriteSkin("Marzet");
  WriteSkin("Amber");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The skins folder is itself a hive setting, so it is stored again after the hive is deleted.
    fs::remove(hive_);
    UseScratchSkins();
    for (const Value& v : c.values) Store(v.subKey, v.name, v.text);
    ASSERT_TRUE(theApp.StartUp());
    EXPECT_EQ(theApp.exitStatus, AppExit::kClosed);
    EXPECT_EQ(theApp.programDir, ProgramDir());
    EXPECT_EQ(theApp.defaultSkinDir, ProgramDir() + "Skins");
    EXPECT_EQ(theApp.skin.GetSkinsDir(), skins_);
    EXPECT_EQ(theApp.skin.GetName(), c.skin);
    EXPECT_EQ(theApp.musicDir, c.musicDir.value_or(UserFolders::Music() + "/"));
    EXPECT_EQ(theApp.lastVisual, c.lastVisual);
    EXPECT_EQ(theApp.eqEnabled, c.eqEnabled);
    EXPECT_FALSE(theApp.songEnded);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CDtPlayerAppTest, DamagedHivesGiveTheDefaults) {
  ASSERT_FALSE(fs::exists(ProgramDir() + "Skins"))
      << "the test needs a program folder without skins";
  WriteSkin("Marzet");
  // The leading line break ends whatever garbage comes before, so the key's header stands at the
  // start of a line of its own.
  const std::string section = "\n[" + KeyPath(ps::kLocationsKey) + "]\nSkins=" + skins_ + "\n";
  std::string binary;
  // 37 is odd, so the 4096 bytes run 16 times through all 256 values, starting 11, 48, 85. Line
  // breaks, brackets, equals signs and zero bytes all occur.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37 + 11) % 256));
  struct Case {
    const char* name;
    std::string hive;
    bool loads;  // the skins folder setting was found
  };
  // The last hive starts with a good section and is still ignored as a whole, because its size
  // passes the limit; it is not read up to the limit.
  const std::vector<Case> cases = {
      {"nothing stored", "", false},
      {"binary garbage", binary, false},
      {"a key among garbage lines", binary + section + binary, true},
      {"a hive above the store's limit", section + std::string(SettingsStore::kMaxHiveBytes, 'x'),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHive(c.hive);
    EXPECT_EQ(theApp.StartUp(), c.loads);
    EXPECT_EQ(theApp.skin.GetSkinsDir(), c.loads ? skins_ : ProgramDir() + "Skins");
    EXPECT_EQ(theApp.exitStatus, c.loads ? AppExit::kClosed : AppExit::kNoSkin);
    if (c.loads) {
      EXPECT_EQ(theApp.skin.GetName(), "Marzet");
      EXPECT_EQ(theApp.lastVisual, 1);
      EXPECT_TRUE(theApp.eqEnabled);
    }
  }
}

TEST_F(CDtPlayerAppTest, SkinFallsBackToMarzetThenToTheFirstThatLoads) {
  struct Case {
    const char* name;
    std::optional<std::string> requested;
    std::vector<std::pair<std::string, bool>> packages;  // name, loads
    const char* chosen;                                  // null: nothing loads
    std::optional<std::string> storedAfter;
  };
  // The order tried is the requested skin, then Marzet, then the rest by name. Only that last step
  // writes the setting: with Cobalt, a broken Amber and Basil, Amber is passed over and Basil is
  // stored in place of "Gone". A fallback to Marzet leaves the stored name alone, and so does a
  // start where nothing loads.
  const std::vector<Case> cases = {
      {"the requested skin", "Amber", {{"Amber", true}, {"Marzet", true}}, "Amber", "Amber"},
      {"nothing requested is Marzet",
       std::nullopt,
       {{"Amber", true}, {"Marzet", true}},
       "Marzet",
       std::nullopt},
      {"a missing one falls back to Marzet and is not rewritten",
       "Gone",
       {{"Amber", true}, {"Marzet", true}},
       "Marzet",
       "Gone"},
      {"a broken one falls back to Marzet",
       "Amber",
       {{"Amber", false}, {"Marzet", true}},
       "Marzet",
       "Amber"},
      {"without Marzet the first that loads, by name, is recorded",
       "Gone",
       {{"Cobalt", true}, {"Amber", false}, {"Basil", true}},
       "Basil",
       "Basil"},
      {"a broken Marzet is passed over",
       std::nullopt,
       {{"Marzet", false}, {"Zinc", true}},
       "Zinc",
       "Zinc"},
      {"nothing loads", "Gone", {{"Amber", false}, {"Marzet", false}}, nullptr, "Gone"},
      {"an empty skins folder", std::nullopt, {}, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(skins_);
    fs::create_directories(skins_);
    fs::remove(hive_);
    UseScratchSkins();
    if (c.requested) Store(ps::kSettingsKey, ps::kSkinValue, *c.requested);
    for (const auto& [name, loads] : c.packages) WriteSkin(name, loads);
    EXPECT_EQ(theApp.StartUp(), c.chosen != nullptr);
    if (c.chosen) {
      EXPECT_EQ(theApp.skin.GetName(), c.chosen);
      EXPECT_EQ(theApp.skin.GetPackagePath(), skins_ + "/" + c.chosen + ".kvs");
      // Unpacked into the user's cache, not beside the packages.
      EXPECT_TRUE(fs::exists(scratch_ / "cache/tunebox/Skins/Current/skin.bmp"));
      EXPECT_FALSE(fs::exists(skins_ + "/Current"));
    } else {
      EXPECT_EQ(theApp.exitStatus, AppExit::kNoSkin);
    }
    EXPECT_EQ(Stored(ps::kSettingsKey, ps::kSkinValue), c.storedAfter);
  }
  EXPECT_TRUE(boxes_.empty()) << "the fall-backs are silent";
}

TEST_F(CDtPlayerAppTest, AMissingSkinsFolderIsNoSkinAndSilent) {
  Store(ps::kLocationsKey, ps::kSkinsValue, scratch_ / "nowhere");
  EXPECT_FALSE(theApp.StartUp());
  EXPECT_EQ(theApp.exitStatus, AppExit::kNoSkin);
  EXPECT_FALSE(fs::exists(scratch_ / "nowhere"));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CDtPlayerAppTest, TheDefaultSkinsFolderIsTheUsersThenTheInstalledOnes) {
  ASSERT_FALSE(fs::exists(ProgramDir() + "Skins"))
      << "the test needs a program folder without skins";
  const std::string users = scratch_ / "data/tunebox/Skins";
  fs::create_directories(users);
  SkinFixture fixture;
  ASSERT_FALSE(fixture.WriteTo(users, "Marzet").empty());
  // No "Skins" setting: the default list.
  ASSERT_TRUE(theApp.StartUp());
  // GetSkinsDir still names the program's folder although the package comes from the user's;
  // skinsFolders lists both, the user's folder first.
  EXPECT_EQ(theApp.skin.GetSkinsDir(), ProgramDir() + "Skins");
  EXPECT_EQ(theApp.skin.skinsFolders, (std::vector<std::string>{users, ProgramDir() + "Skins"}));
  EXPECT_EQ(theApp.skin.GetPackagePath(), users + "/Marzet.kvs");
  EXPECT_EQ(theApp.WorkingFolder(), scratch_ / "cache/tunebox/");
  EXPECT_TRUE(fs::exists(scratch_ / "cache/tunebox/Skins/Current/skin.bmp"));
  // A folder the user names is the only one.
  UseScratchSkins();
  WriteSkin("Marzet");
  ASSERT_TRUE(theApp.StartUp());
  EXPECT_TRUE(theApp.skin.skinsFolders.empty());
  EXPECT_EQ(theApp.skin.GetPackagePath(), skins_ + "/Marzet.kvs");
}

TEST_F(CDtPlayerAppTest, ACacheThatCannotBeWrittenIsNoRefusal) {
  WriteSkin("Marzet");
  UseScratchSkins();
  // Where the cache should be, a file is in the way.
  std::ofstream(scratch_ / "cache") << "not a folder";
  ASSERT_TRUE(theApp.StartUp()) << "the idle window still opens";
  EXPECT_EQ(theApp.exitStatus, AppExit::kClosed);
  EXPECT_TRUE(boxes_.empty()) << "said when a mix is loaded, not now";
  // The face went to a private folder of its own.
  const std::string working = theApp.skin.WorkingFolder();
  // rfind with start 0 matches only at the beginning, so npos says the working folder lies outside
  // the scratch folder.
  EXPECT_EQ(working.rfind(scratch_.path(), 0), std::string::npos) << working;
  EXPECT_TRUE(fs::exists(working + "/skin.bmp"));
  EXPECT_FALSE(fs::exists(skins_ + "/Current"));
  // With a cache again, the private folder goes.
  fs::remove(scratch_ / "cache");
  ASSERT_TRUE(theApp.StartUp());
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(theApp.skin.WorkingFolder(), scratch_ / "cache/tunebox/Skins/Current");
}

TEST_F(CDtPlayerAppTest, EmptyCommandLineEndsBeforeAnythingIsRead) {
  WriteSkin("Marzet");
  UseScratchSkins();
  theApp.cmdLine.clear();
  // A marker that reading the settings would overwrite; finding it unchanged later shows that
  // start-up stopped before that.
  theApp.skin.skinsDir = "untouched";
  const fs::path song = scratch_ / "song.wav";
  std::ofstream(song) << "RIFF";
  theApp.playList.AddSong(song);
  ASSERT_EQ(theApp.playList.songCount(), 1);
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_EQ(theApp.exitStatus, AppExit::kEmptyCommandLine);
  EXPECT_EQ(theApp.skin.skinsDir, "untouched");
  EXPECT_EQ(theApp.mainDlg, nullptr) << "no window";
  // ExitInstance turns the exit status into a number, 4 for an empty command line and 0 for a
  // normal close, and empties the play list.
  EXPECT_EQ(theApp.ExitInstance(), 4);
  EXPECT_EQ(theApp.playList.songCount(), 0);
}

TEST_F(CDtPlayerAppTest, InitInstanceRunsTheMainWindowAsTheMainWindowAndDeletesIt) {
  WriteSkin("Marzet");
  UseScratchSkins();
  CDtPlayerDlg* seen = nullptr;
  bool registered = false;
  Steps steps({[&] {
    // The checks on the window run while it is open. Afterwards mainDlg is null again, and seen
    // may only be compared, not followed, as the window is gone.
    seen = theApp.mainDlg;
    ASSERT_NE(seen, nullptr);
    registered = WindowSystem::Get().mainWindow() == seen;
    seen->EndDialog(0);
  }});
  // InitInstance returns false after a normal run too, because the window has already opened and
  // closed inside the call; exitStatus tells this from a failed start.
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_NE(seen, nullptr);
  EXPECT_TRUE(registered);
  EXPECT_EQ(theApp.exitStatus, AppExit::kClosed);
  EXPECT_EQ(theApp.mainDlg, nullptr);
  EXPECT_EQ(WindowSystem::Get().mainWindow(), nullptr);
  EXPECT_EQ(theApp.ExitInstance(), 0);
}

TEST_F(CDtPlayerAppTest, SkinDialogColoursReachTheDialogs) {
  WriteSkin("Marzet");
  UseScratchSkins();
  ASSERT_TRUE(theApp.StartUp());
  // The fixture's dialog background: red 0x10, green 0x20, blue 0x30.
  EXPECT_EQ(GetDialogColours().background, 0x00302010u);
  // Colours hold red in the lowest byte and blue in the third, so this text colour is red 0xF0,
  // green 0xE0, blue 0xD0.
  EXPECT_EQ(GetDialogColours().text, 0x00D0E0F0u);
}

// Gives the placement methods a window and a skin size without a start-up, so the expected places
// depend only on 480 x 360, the screen and the stored values.
class PlacementTest : public CDtPlayerAppTest {
 protected:
  PlacementTest() {
    theApp.skin.windowWidth = 480;
    theApp.skin.windowHeight = 360;
    theApp.mainDlg = &dialog_;
  }
  CDtPlayerDlg dialog_;
};

TEST_F(PlacementTest, ReadPlacementCentresByDefaultAndPullsBackFromTheRightAndBottom) {
  const Point s = CDtPlayerApp::ScreenSize();
  struct Case {
    const char* name;
    std::vector<Value> values;
    bool onTop;
    int left, top;
  };
  // Each axis is placed by itself, and only the right and bottom edges are enforced. 99999999999
  // does not fit an int, yet still ends at s.x - 480, while -99999999999 becomes INT_MIN and
  // stays. A missing value centres its axis, but text that is not a number reads as 0, so "abc"
  // gives left 0 and not the centre.
  const std::vector<Case> cases = {
      {"nothing stored", {}, false, (s.x - 480) / 2, (s.y - 360) / 2},
      {"a stored place", {{ps::kPlayerKey, "X", "10"}, {ps::kPlayerKey, "Y", "20"}}, false, 10, 20},
      {"beyond the right and bottom edges",
       {{ps::kPlayerKey, "X", "5000"}, {ps::kPlayerKey, "Y", "5000"}},
       false,
       s.x - 480,
       s.y - 360},
      {"negative places stay",
       {{ps::kPlayerKey, "X", "-50"}, {ps::kPlayerKey, "Y", "-20"}},
       false,
       -50,
       -20},
      {"the ends of int do not overflow",
       {{ps::kPlayerKey, "X", "99999999999"}, {ps::kPlayerKey, "Y", "-99999999999"}},
       false,
       s.x - 480,
       INT_MIN},
      {"always on top",
       {{ps::kPlayerKey, "AlwaysOnTop", "1"}},
       true,
       (s.x - 480) / 2,
       (s.y - 360) / 2},
      {"not a number",
       {{ps::kPlayerKey, "AlwaysOnTop", "yes"}, {ps::kPlayerKey, "X", "abc"}},
       false,
       0,
       (s.y - 360) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(hive_);
    for (const Value& v : c.values) Store(v.subKey, v.name, v.text);
    // Starts from the opposite value, so the check passes only if ReadPlacement writes the flag.
    dialog_.alwaysOnTop = !c.onTop;
    theApp.ReadPlacement();
    EXPECT_EQ(dialog_.alwaysOnTop, c.onTop);
    EXPECT_EQ(dialog_.windowRect, (Rect{c.left, c.top, c.left + 480, c.top + 360}));
  }
}

TEST_F(PlacementTest, ReadPlacementWorksWithTheSkinsSize) {
  const Point s = CDtPlayerApp::ScreenSize();
  theApp.skin.windowWidth = 300;
  theApp.skin.windowHeight = 200;
  Store(ps::kPlayerKey, "X", "5000");
  theApp.ReadPlacement();
  EXPECT_EQ(dialog_.windowRect, (Rect{s.x - 300, (s.y - 200) / 2, s.x, (s.y - 200) / 2 + 200}));
}

TEST_F(PlacementTest, ReadWindowPosReadsLeftAndTopUnderTheWindowsName) {
  Rect r{1, 2, 3, 4};
  theApp.ReadWindowPos(ps::kEqWindowName, r);
  // A missing value reads as -1 here, not as a centred place, and right and bottom are left alone:
  // {1, 2, 3, 4} becomes {-1, -1, 3, 4}.
  EXPECT_EQ(r, (Rect{-1, -1, 3, 4}));
  Store("Desktop Player\\EQ", "X", "40");
  Store("Desktop Player\\EQ", "Y", "60");
  // The main window's own X must not be picked up for the EQ window.
  Store(ps::kPlayerKey, "X", "7");
  theApp.ReadWindowPos(ps::kEqWindowName, r);
  EXPECT_EQ(r, (Rect{40, 60, 3, 4}));
}

TEST_F(PlacementTest, SetAlwaysOnTopSwitchesTheMainWindow) {
  theApp.SetAlwaysOnTop(true);
  EXPECT_TRUE(dialog_.alwaysOnTop);
  EXPECT_TRUE(dialog_.topmost());
  theApp.SetAlwaysOnTop(false);
  EXPECT_FALSE(dialog_.alwaysOnTop);
  EXPECT_FALSE(dialog_.topmost());
  theApp.mainDlg = nullptr;
  theApp.SetAlwaysOnTop(true);  // no window: nothing to do
  theApp.ReadPlacement();
}

TEST_F(PlacementTest, PlaceBesideTakesTheFirstSideThatFits) {
  const Point s = CDtPlayerApp::ScreenSize();
  const Rect start{10, 10, 210, 110};  // 200 x 100
  struct Case {
    const char* name;
    Rect main;
    Rect want;
  };
  // Sides are tried in the order below, above, right, left. Below and above keep the dialog's left
  // of 10; right and left keep its top of 10. With the main window at 100,100 to 580,460 the
  // dialog goes to 10,460 and ends at 210,560. Touching the screen's edge counts as fitting. The
  // cases need a screen of at least 780 x 560.
  const std::vector<Case> cases = {
      {"below", {100, 100, 580, 460}, {10, 460, 210, 560}},
      {"below, touching the bottom", {100, 100, 580, s.y - 100}, {10, s.y - 100, 210, s.y}},
      {"above a window at the bottom", {100, s.y - 360, 580, s.y}, {10, s.y - 460, 210, s.y - 360}},
      {"right of a window as tall as the screen", {100, 0, 580, s.y}, {580, 10, 780, 110}},
      {"left when the right is full", {s.x - 480, 0, s.x, s.y}, {s.x - 680, 10, s.x - 480, 110}},
      {"nowhere: unchanged", {0, 0, s.x, s.y}, start},
  };
  Dialog dialog(DialogTemplate{200, 100, false, "beside", kStyleBorder});
  ASSERT_TRUE(dialog.CreateModeless());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins at the same place; the last one expects the dialog unmoved, which a
    // leftover position would spoil.
    dialog.Move(start);
    Rect r = start;
    theApp.PlaceBeside(dialog, c.main, r);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(dialog.rect(), c.want);
  }
  dialog.Destroy();
}

TEST_F(CDtPlayerAppTest, ShowLoadingRunsTheLoadingDialogWithItsTextAndSeconds) {
  std::string text;
  int seconds = -1;
  Steps steps({[&] {
    // Text and seconds are copied out while the dialog is open, since the pointer is no use once
    // ShowLoading has returned.
    Window* active = Window::GetActiveWindow();
    ASSERT_NE(dynamic_cast<CDelay*>(active), nullptr);
    text = active->text();
    seconds = static_cast<CDelay*>(active)->tickLimit / CDelay::kTicksPerSecond;
    PressKey(Key::Escape);
  }});
  theApp.ShowLoading(CDtPlayerApp::kLoadingSongText, CDtPlayerApp::kLoadingSongSeconds);
  EXPECT_EQ(theApp.loadingText, "Loading Song...");
  EXPECT_EQ(theApp.loadingSeconds, 5);
  EXPECT_EQ(text, "Loading Song...");
  EXPECT_EQ(seconds, 5);
}

}  // namespace
