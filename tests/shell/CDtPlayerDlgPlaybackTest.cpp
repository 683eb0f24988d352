// Playback control of the main window, headless, with the real engine on the
// dummy audio driver and the real converter: mixes made by the authoring tool
// are loaded, the buttons pressed through the layer, and after each step the
// buttons' states, the sliders, the animation timer and the player's state
// are checked against the button rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/HiddenWindow.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/tools/ToolFixtures.h"

namespace fs = std::filesystem;

namespace {

// Ends every loading bar as soon as it shows, the way a user's Esc does, so
// a load takes as long as the converter and no more.
class LoadingBarSkipper {
 public:
  LoadingBarSkipper()
      : sink_([](const Message& m) -> LResult {
          if (m.id == kMsgTimer && dynamic_cast<CDelay*>(Window::GetActiveWindow()))
            PressKey(Key::Escape);
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 10);
  }
  ~LoadingBarSkipper() { KillTimer(sink_.handle(), 1); }

 private:
  HiddenWindow sink_;
};

// Runs a step once, on the first timer tick where the active window is a
// dialog with that title (inside the dialog's own modal loop).
class WhenDialog {
 public:
  WhenDialog(std::string title, std::function<void()> step)
      : title_(std::move(title)),
        step_(std::move(step)),
        sink_([this](const Message& m) -> LResult {
          auto* dialog = dynamic_cast<Dialog*>(Window::GetActiveWindow());
          if (m.id == kMsgTimer && step_ && dialog && dialog->text() == title_) {
            std::function<void()> step = std::move(step_);
            step_ = nullptr;
            step();
          }
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 10);
  }
  ~WhenDialog() { KillTimer(sink_.handle(), 1); }
  bool ran() const { return !step_; }

 private:
  std::string title_;
  std::function<void()> step_;
  HiddenWindow sink_;
};

// What a row of the button rules says.
struct Expect {
  bool transport;   // PLAY, PAUSE, STOP enabled
  bool open;        // OPEN enabled
  bool optVis;      // OPT and VIS enabled
  bool pauseDown;   // PAUSE latched
  bool posEnabled;  // the position slider
  bool volShown;    // the volume slider
  bool timer;       // the animation timer
};

class PlaybackTest : public ShellTest {
 protected:
  void SetUp() override {
    fs::create_directories(program_ / "Skins");
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", program_ / "Skins/Marzet.kvs");
    theApp.programDir = program_.path() + "/";
    theApp.skin.skinsDir = program_ / "Skins";
    theApp.lastVisual = 1;
    theApp.mixLoaded = theApp.volumeLive = theApp.songEnded = false;
    theApp.playList.ClearList();
    theApp.cmdLine.clear();
    // The converter is found on PATH beside the player's other programs.
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", (BundleDir() + ":" + (path ? path : "")).c_str());
  }
  void TearDown() override {
    if (dlg_) dlg_->Destroy();
    dlg_.reset();
    theApp.mainDlg = nullptr;
    WindowSystem::Get().SetMainWindow(nullptr);
    CDtPlayerApp::SetMessageBoxHook(nullptr);
  }

  // A mix made by the authoring tool: a tone of `seconds`, Marzet as its skin.
  std::string MakeMix(const std::string& name, double seconds) {
    const std::string src = scratch_ / (name + "-src");
    fs::create_directories(src);
    ToolFixtures::WriteWav(src + "/song.wav", seconds);
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", src + "/skin.kvs");
    ToolFixtures::WriteFile(src + "/cues.txt", "2 colour 3\n");
    const std::string out = scratch_ / (name + ".kvm");
    const RunResult made = ::Run({BundleDir() + "/mixpack", "mix", src, "-o", out}, "/dev/null");
    EXPECT_TRUE(made.exited && made.code == 0) << made.err;
    return out;
  }

  // A main window on Marzet (each window consumes the skin's working files).
  CDtPlayerDlg& Open(const std::string& cmdLine = "") {
    theApp.skin.Select("Marzet");
    EXPECT_TRUE(theApp.skin.Load());
    theApp.cmdLine = cmdLine;
    dlg_ = std::make_unique<CDtPlayerDlg>();
    theApp.mainDlg = dlg_.get();
    WindowSystem::Get().SetMainWindow(dlg_.get());
    EXPECT_TRUE(dlg_->CreateModeless());
    WindowSystem::Get().SetActiveWindow(dlg_.get());
    return *dlg_;
  }

  void Click(const char* name) {
    CPlayerButton* b = dlg_->FindButton(name);
    ASSERT_NE(b, nullptr);
    WindowSystem::Get().InjectClick(*b, {2, 2});
  }

  // Runs the message loop for a while (timers, the engine's notifications).
  static void PumpFor(uint32_t ms) {
    EventLoop loop;
    HiddenWindow alarm([&](const Message& m) -> LResult {
      if (m.id == kMsgTimer) loop.Quit(0);
      return 0;
    });
    SetTimer(alarm.handle(), 1, ms);
    loop.Run();
  }
  // Runs the message loop until the player reports that state.
  bool PumpUntilState(int state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dlg_->player->lastState != state) {
      if (std::chrono::steady_clock::now() > until) return false;
      PumpFor(5);
    }
    return true;
  }

  void ExpectRow(const Expect& e, const std::string& where) {
    SCOPED_TRACE(where);
    CDtPlayerDlg& d = *dlg_;
    for (const char* n : {"PLAY", "PAUSE", "STOP"})
      EXPECT_EQ(d.FindButton(n)->enabled(), e.transport) << n;
    EXPECT_EQ(d.FindButton("OPEN")->enabled(), e.open);
    for (const char* n : {"OPT", "VIS"}) EXPECT_EQ(d.FindButton(n)->enabled(), e.optVis) << n;
    EXPECT_EQ(d.FindButton("PAUSE")->latched, e.pauseDown);
    EXPECT_EQ(d.posSlider.enabled(), e.posEnabled);
    EXPECT_EQ(d.volSlider.visible(), e.volShown);
    EXPECT_EQ(d.timerOn, e.timer);
  }

  TempFolder program_{"program"};
  std::unique_ptr<CDtPlayerDlg> dlg_;
  std::optional<ScopedEnv> path_;
  LoadingBarSkipper skipper_;
};

constexpr Expect kIdle{false, true, true, false, true, false, false};
constexpr Expect kPlaying{true, false, false, false, false, true, true};
constexpr Expect kPaused{true, false, false, true, false, false, false};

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

TEST_F(PlaybackTest, StopIsFinal) {
  CDtPlayerDlg& d = Open(MakeMix("song", 30));
  ASSERT_TRUE(PumpUntilState(1));
  Click("STOP");
  ExpectRow(Expect{false, false, false, false, false, false, false}, "after STOP");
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
  ExpectRow(Expect{false, false, false, false, false, false, false}, "v");
  ASSERT_TRUE(PumpUntilState(0));
}

TEST_F(PlaybackTest, CommandLinesThatNameNoMixLeaveTheWindowIdle) {
  const std::string mix = MakeMix("song", 2);
  const std::string odd = scratch_ / "song.Kvm";
  fs::copy_file(mix, odd);
  for (const std::string& cmdLine : {std::string("nothing"), odd}) {
    Open(cmdLine);
    ExpectRow(kIdle, cmdLine);
    EXPECT_FALSE(theApp.mixLoaded);
    dlg_->Destroy();
    dlg_.reset();
  }
  const std::string upper = scratch_ / "SONG.KVM";
  fs::copy_file(mix, upper);
  Open(upper);
  ExpectRow(kPlaying, upper);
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
    // The own file dialog: from its list (where the focus starts) to the name
    // field, then the three names, quoted.
    PressKey(Key::Tab);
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
  };
  const std::string mix = MakeMix("song", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Found first on PATH, before the bundle's own converter.
    const std::string bin = scratch_ / (std::string("bin-") + c.what);
    fs::create_directories(bin);
    ToolFixtures::WriteFile(bin + "/sluice.kvu", c.script);
    fs::permissions(bin + "/sluice.kvu", fs::perms::owner_all);
    ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());
    std::vector<std::string> said;
    CDtPlayerApp::SetMessageBoxHook(
        [&](const std::string& text, const std::string&) { said.push_back(text); });
    CDtPlayerDlg& d = Open();
    d.converterLimit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(d.LoadMix(mix));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], CDtPlayerDlg::kSongFailedText);
    EXPECT_FALSE(d.mix->converter().running()) << "the converter is ended and reaped";
    EXPECT_FALSE(fs::exists(d.mix->songPath));
    EXPECT_FALSE(theApp.mixLoaded);
    ExpectRow(kIdle, "after the failed load");
    dlg_->Destroy();
    dlg_.reset();
  }
}

}  // namespace
