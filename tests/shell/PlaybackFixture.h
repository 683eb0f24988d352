// The fixture of the main window's playback tests: a program folder with the
// bundle's Marzet skin, the bundle's converter on PATH, mixes made by the
// authoring tool, the loading bars ended as soon as they show, and helpers that
// press buttons, run the message loop and check a row of the button rules.
// Thread contract: the test's own (user-interface) thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/window/HiddenWindow.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ToolFixtures.h"
#include "tests/support/WaitUntil.h"

// Ends every loading bar as soon as it shows, the way a user's Esc does, so
// a load takes as long as the converter and no more; tests of the bars
// themselves turn it off.
class LoadingBarSkipper {
 public:
  LoadingBarSkipper()
      : sink_([this](const Message& m) -> LResult {
          if (on && m.id == kMsgTimer && dynamic_cast<CDelay*>(Window::GetActiveWindow()))
            PressKey(Key::Escape);
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 10);
  }
  ~LoadingBarSkipper() { KillTimer(sink_.handle(), 1); }
  LoadingBarSkipper(const LoadingBarSkipper&) = delete;
  LoadingBarSkipper& operator=(const LoadingBarSkipper&) = delete;

  bool on = true;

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

inline constexpr Expect kIdle{false, true, true, false, true, false, false};
inline constexpr Expect kPlaying{true, false, false, false, false, true, true};
inline constexpr Expect kPaused{true, false, false, true, false, false, false};
inline constexpr Expect kStopped{false, false, false, false, false, false, false};

class PlaybackTest : public ShellTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(program_ / "Skins");
    std::filesystem::copy_file(BundleDir() + "/Skins/Marzet.kvs", program_ / "Skins/Marzet.kvs");
    theApp.programDir = program_.path() + "/";
    theApp.skin.skinsDir = program_ / "Skins";
    // As start-up chooses: the working files go to the user's cache.
    theApp.skin.workingSkinsDir = theApp.cacheDir + "Skins";
    theApp.lastVisual = 1;
    theApp.mixLoaded = theApp.volumeLive = theApp.songEnded = false;
    theApp.playList.ClearList();
    theApp.cmdLine.clear();
    theApp.chooseAtStart = false;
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

  // The source folder of a mix for the authoring tool: a tone of `seconds`,
  // Marzet as its skin, one colour cue. Tests may add to it before PackMix.
  std::string MixSource(const std::string& name, double seconds) {
    const std::string src = scratch_ / (name + "-src");
    std::filesystem::create_directories(src);
    ToolFixtures::WriteWav(src + "/song.wav", seconds);
    std::filesystem::copy_file(BundleDir() + "/Skins/Marzet.kvs", src + "/skin.kvs");
    ToolFixtures::WriteFile(src + "/cues.txt", "2 colour 3\n");
    return src;
  }
  // The mix the authoring tool makes of a source folder.
  std::string PackMix(const std::string& src, const std::string& name) {
    const std::string out = scratch_ / (name + ".kvm");
    const RunResult made = ::Run({BundleDir() + "/mixpack", "mix", src, "-o", out}, "/dev/null");
    EXPECT_TRUE(made.exited && made.code == 0) << made.err;
    return out;
  }
  std::string MakeMix(const std::string& name, double seconds) {
    return PackMix(MixSource(name, seconds), name);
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
    return WaitUntil([&] { return dlg_->player->lastState == state; }, kWaitUntilLimit,
                     [] { PumpFor(5); });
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
    EXPECT_EQ(d.TimerOn(), e.timer);
  }

  TempFolder program_{"program"};
  std::unique_ptr<CDtPlayerDlg> dlg_;
  std::optional<ScopedEnv> path_;
  LoadingBarSkipper skipper_;
};
