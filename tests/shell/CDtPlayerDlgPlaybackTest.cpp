// Playback control of the main window, headless, with the real engine on the
// dummy audio driver and the real converter: mixes made by the authoring tool
// are loaded, the buttons pressed through the layer, and after each step the
// buttons' states, the sliders, the animation timer and the player's state
// are checked against the button rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/OpenFileDialog.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/PlaybackFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ToolFixtures.h"

namespace fs = std::filesystem;

namespace {

TEST_F(PlaybackTest, StartUpLoadPlaysThenPlayAndPauseToggle) {
  const std::string mix = MakeMix("song", 30);
  CDtPlayerDlg& d = Open(mix);
  ExpectRow(kPlaying, "after the start-up load");
  EXPECT_TRUE(theApp.mixLoaded);
  EXPECT_EQ(theApp.lastVisual, 7);
  ASSERT_TRUE(PumpUntilState(1));
  // The song's working file is gone, the converted one stays.
  EXPECT_FALSE(fs::exists(d.mix->songPath));
  EXPECT_TRUE(fs::exists(d.mix->wavPath));

  Click("PLAY");  // PLAY while playing pauses
  ExpectRow(kPaused, "PLAY while playing");
  ASSERT_TRUE(PumpUntilState(2));
  Click("PLAY");  // and resumes
  ExpectRow(kPlaying, "PLAY while paused");
  ASSERT_TRUE(PumpUntilState(1));
  Click("PAUSE");
  ExpectRow(kPaused, "PAUSE while playing");
  ASSERT_TRUE(PumpUntilState(2));
  Click("PAUSE");  // PAUSE while paused resumes
  ExpectRow(kPlaying, "PAUSE while paused");
  ASSERT_TRUE(PumpUntilState(1));
}

TEST_F(PlaybackTest, MuteDuringPauseKeepsTheSliderHiddenUntilUnmuted) {
  CDtPlayerDlg& d = Open(MakeMix("song", 30));
  ASSERT_TRUE(PumpUntilState(1));
  d.volSlider.SetPos(40);
  Click("PAUSE");
  Click("MUTE");
  EXPECT_TRUE(d.FindButton("MUTE")->latched);
  EXPECT_FALSE(d.volSlider.visible());
  Click("MUTE");
  EXPECT_FALSE(d.FindButton("MUTE")->latched);
  EXPECT_TRUE(d.volSlider.visible()) << "un-muting shows the slider even while paused";
  EXPECT_EQ(d.volSlider.pos(), 40);
}

TEST_F(PlaybackTest, TheOpenEqualizersBalanceFollowsPauseAndPlay) {
  CDtPlayerDlg& d = Open(MakeMix("song", 30));
  ASSERT_TRUE(PumpUntilState(1));
  Click("EQ");
  ASSERT_TRUE(d.eqDlg().created());
  Trackbar& balance = d.eqDlg().balance;
  EXPECT_TRUE(balance.visible());
  EXPECT_TRUE(balance.enabled());
  for (const char* button : {"PAUSE", "PLAY"}) {
    SCOPED_TRACE(button);
    Click(button);  // pauses
    EXPECT_FALSE(balance.visible());
    EXPECT_FALSE(balance.enabled());
    ASSERT_TRUE(PumpUntilState(2));
    Click(button);  // resumes
    EXPECT_TRUE(balance.visible());
    EXPECT_TRUE(balance.enabled());
    ASSERT_TRUE(PumpUntilState(1));
  }
}

TEST_F(PlaybackTest, StopIsFinal) {
  CDtPlayerDlg& d = Open(MakeMix("song", 30));
  ASSERT_TRUE(PumpUntilState(1));
  Click("STOP");
  ExpectRow(kStopped, "after STOP");
  for (const char* n : {"MIN", "EQ", "MUTE"}) EXPECT_FALSE(d.FindButton(n)->enabled()) << n;
  EXPECT_TRUE(d.FindButton("EXIT")->enabled());
  EXPECT_FALSE(theApp.mixLoaded);
  EXPECT_EQ(theApp.playList.songCount(), 0);
  EXPECT_TRUE(d.mix->cues().empty());
  ASSERT_TRUE(PumpUntilState(0));
}

TEST_F(PlaybackTest, TheKeysCVAndXArePauseStopAndPlay) {
  Open(MakeMix("song", 30));
  ASSERT_TRUE(PumpUntilState(1));
  TypeChar('c');
  ExpectRow(kPaused, "c");
  ASSERT_TRUE(PumpUntilState(2));
  TypeChar('x');
  ExpectRow(kPlaying, "x");
  ASSERT_TRUE(PumpUntilState(1));
  TypeChar('v');
  ExpectRow(kStopped, "v");
  ASSERT_TRUE(PumpUntilState(0));
}

// A command line that names no file, a file not named as a mix, or a file
// named so that is none: each is said once (as OPEN says it), and the window
// waits with OPEN enabled.
TEST_F(PlaybackTest, CommandLinesThatNameNoMixAreSaidAndLeaveTheWindowIdle) {
  const std::string mix = MakeMix("song", 2);
  const std::string odd = scratch_ / "song.Kvm";
  fs::copy_file(mix, odd);
  const std::string text = scratch_ / "notes.kvm";
  ToolFixtures::WriteFile(text, "a text file renamed");
  const std::string missing = scratch_ / "gone.kvm";
  struct Case {
    std::string cmdLine;
    std::string said;  // the start of the one message
  };
  const std::vector<Case> cases = {
      {missing, OpenFileDialog::FileNotFoundText(missing)},
      {odd, std::string(CMixLoader::kNotNamedAsMixText) + "\n" + odd},
      {text, std::string(CMixLoader::kNotAMixText) + "\n" + text + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmdLine);
    std::vector<std::string> said;
    CDtPlayerApp::SetMessageBoxHook(
        [&](const std::string& t, const std::string&) { said.push_back(t); });
    Open(c.cmdLine);
    ExpectRow(kIdle, c.cmdLine);
    EXPECT_FALSE(theApp.mixLoaded);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind(c.said, 0), 0u) << said[0];
    dlg_->Destroy();
    dlg_.reset();
  }
  const std::string upper = scratch_ / "SONG.KVM";
  fs::copy_file(mix, upper);
  Open(upper);
  ExpectRow(kPlaying, upper);
}

// The menu's start: the idle window with OPEN's dialog up once it shows;
// cancelled, the window waits with OPEN enabled (and OPEN opens it again).
TEST_F(PlaybackTest, StartedToChooseTheOpenDialogComesUpOverTheIdleWindow) {
  ScopedEnv chooser("TUNEBOX_FILE_DIALOG", "own");
  theApp.chooseAtStart = true;
  WhenDialog cancel("Open", [] { PressKey(Key::Escape); });
  Open();
  ASSERT_TRUE(WaitUntil([&] { return cancel.ran(); }, kWaitUntilLimit, [] { PumpFor(5); }));
  theApp.chooseAtStart = false;
  ExpectRow(kIdle, "after the dialog was cancelled");
  const std::string good = MakeMix("good", 30);
  WhenDialog pick("Open", [&] {
    TypeText(good);
    PressKey(Key::Enter);
  });
  Click("OPEN");
  EXPECT_TRUE(pick.ran());
  ExpectRow(kPlaying, "after OPEN");
}

TEST_F(PlaybackTest, OpenSkipsWhatIsNoMixAndWhatFailsToLoad) {
  const std::string notAMix = scratch_ / "notes.txt";
  ToolFixtures::WriteFile(notAMix, "not a mix");
  const std::string broken = scratch_ / "broken.kvm";
  ToolFixtures::WriteFile(broken, "KVM but no pack file");
  const std::string good = MakeMix("good", 30);
  CDtPlayerDlg& d = Open();
  ExpectRow(kIdle, "before OPEN");
  ScopedEnv chooser("TUNEBOX_FILE_DIALOG", "own");
  WhenDialog pick("Open", [&] {
    // The own file dialog: the three names, quoted, into the name field
    // (where the focus starts).
    TypeText("\"" + notAMix + "\" \"" + broken + "\" \"" + good + "\"");
    PressKey(Key::Enter);
  });
  Click("OPEN");
  EXPECT_TRUE(pick.ran());
  ExpectRow(kPlaying, "after OPEN");
  EXPECT_EQ(d.mix->mixPath, good);
  ASSERT_TRUE(PumpUntilState(1));
}

TEST_F(PlaybackTest, AConverterThatFailsOrHangsIsEndedAndOpenWorksAgain) {
  struct Case {
    const char* what;
    const char* script;  // the stand-in converter
  };
  const Case cases[] = {
      {"fails", "#!/bin/sh\necho 'sluice.kvu: not audio' >&2\nexit 3\n"},
      {"hangs", "#!/bin/sh\nexec sleep 600\n"},
      {"cannot be found", nullptr},
  };
  const std::string mix = MakeMix("song", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Found first on PATH, before the bundle's own converter.
    const std::string bin = scratch_ / (std::string("bin-") + c.what);
    fs::create_directories(bin);
    if (c.script) {
      ToolFixtures::WriteFile(bin + "/sluice.kvu", c.script);
      fs::permissions(bin + "/sluice.kvu", fs::perms::owner_all);
    }
    // Without a script, no converter anywhere on PATH.
    ScopedEnv path("PATH",
                   (bin + ":" + (c.script ? std::getenv("PATH") : "/usr/bin:/bin")).c_str());
    std::vector<std::string> said;
    CDtPlayerApp::SetMessageBoxHook(
        [&](const std::string& text, const std::string&) { said.push_back(text); });
    CDtPlayerDlg& d = Open();
    d.loader().converterLimit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(d.LoadMix(mix));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_EQ(said.size(), 1u);
    if (c.script) {
      EXPECT_EQ(said[0], CMixLoader::kSongFailedText);
    } else {  // the reason follows on a line of its own
      EXPECT_EQ(said[0],
                std::string(CMixLoader::kSongFailedText) + "\ncannot find the program sluice.kvu");
    }
    EXPECT_FALSE(d.mix->converter().running()) << "the converter is ended and reaped";
    EXPECT_EQ(d.mix->pack, nullptr) << "the mix is closed";
    EXPECT_FALSE(fs::exists(d.mix->songPath));
    EXPECT_FALSE(theApp.mixLoaded);
    ExpectRow(kIdle, "after the failed load");
    dlg_->Destroy();
    dlg_.reset();
  }
}

}  // namespace
