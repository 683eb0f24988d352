// The real main window on the Marzet skin, headless, in a program folder of
// its own, able to load and play real mixes (copies of the bundle's demo mix,
// converted by the bundle's sluice.kvu and played on SDL's dummy sound
// device). The five-second "Loading Song..." dialog is replaced by waiting
// for the converter, which is what that time is for.
// Thread contract: the test's own (user-interface) thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/MessageQueue.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WaitUntil.h"

class QuickLoadingMain : public CDtPlayerDlg {
 public:
  void ShowLoading(const std::string& text, int seconds) override {
    (void)text, (void)seconds;
    Process& converter = mix->converter();
    WaitUntil([&] { return !converter.running() || converter.Poll(); });
  }
};

class PlayingWindowTest : public ShellTest {
 protected:
  PlayingWindowTest()
      : program_(scratch_ / "program"),
        skins_(scratch_ / "skins"),
        // The converter is found on PATH: the bundle's, not a stand-in.
        path_("PATH", (BundleDir() + ":" + OldPath()).c_str()),
        cache_("XDG_CACHE_HOME", (scratch_ / "cache").c_str()) {
    std::filesystem::create_directories(program_);
    std::filesystem::create_directories(skins_);
    std::filesystem::copy_file(BundleDir() + "/Skins/Marzet.kvs", skins_ + "/Marzet.kvs");
    theApp.programDir = program_ + "/";
    theApp.skin.skinsDir = skins_;
    theApp.lastVisual = 1;
    theApp.mixLoaded = theApp.volumeLive = theApp.songEnded = theApp.eqEnabled = false;
    theApp.playList.ClearList();
  }
  ~PlayingWindowTest() override {
    if (main_) main_->Destroy();
    main_.reset();
    theApp.mainDlg = nullptr;
    theApp.programDir.clear();
    WindowSystem::Get().SetMainWindow(nullptr);
  }

  static std::string OldPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }

  CDtPlayerDlg& Open() {
    theApp.skin.Select("Marzet");
    EXPECT_TRUE(theApp.skin.Load());
    main_ = std::make_unique<QuickLoadingMain>();
    theApp.mainDlg = main_.get();
    WindowSystem::Get().SetMainWindow(main_.get());
    EXPECT_TRUE(main_->CreateModeless());
    WindowSystem::Get().SetActiveWindow(main_.get());
    return *main_;
  }

  // A copy of the demo mix under that name.
  std::string Mix(const std::string& name) {
    const std::string path = scratch_ / name;
    std::filesystem::copy_file(BundleDir() + "/Mixes/demo.kvm", path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  // Runs the loop until `done`, within a bound for a broken player.
  static bool PumpUntil(const std::function<bool()>& done) {
    return WaitUntil(done, std::chrono::seconds(30), [] { PumpMessages(false); });
  }
  bool EngineStateIs(int state) {
    return PumpUntil([&] { return main_ && main_->player && main_->player->lastState == state; });
  }
  bool Enabled(const char* button) const { return main_->FindButton(button)->enabled(); }

  std::string program_;
  std::string skins_;
  ScopedEnv path_;
  ScopedEnv cache_;
  std::unique_ptr<CDtPlayerDlg> main_;
};
