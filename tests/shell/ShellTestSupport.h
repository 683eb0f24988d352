// Helpers of the shell's suite: a private settings hive and runtime folder
// for each test, environment variables set for a scope, and scripted input
// that runs inside modal loops, one step per loop turn, so a step may open a
// nested dialog and the next step drives it; a dialog left open after the
// last step fails the test and is closed, so no fault can hang the suite.
// Thread contract: the test's own (user-interface) thread.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/SettingsStore.h"
#include "platform/window/Dialog.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageQueue.h"
#include "player/settings/CReg.h"
#include "player/shell/CDtPlayerApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowTestSupport.h"

// Sets an environment variable (or removes it, for a null value) until the
// object goes, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Steps that run from a 1 ms timer, one a tick, in whatever loop is running
// (the outer dialog's, or a nested one that an earlier step opened). A step is
// taken off the queue before it runs, so a step blocked in a nested loop does
// not run again.
class Steps {
 public:
  Steps(std::initializer_list<std::function<void()>> steps)
      : steps_(steps), sink_([this](const Message& m) -> LResult {
          if (m.id == kMsgTimer) Next();
          return 0;
        }) {
    SetTimer(sink_.handle(), kTimerId, 1);
  }
  ~Steps() { KillTimer(sink_.handle(), kTimerId); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  bool done() const { return steps_.empty(); }
  // The result a dialog left open gets.
  static constexpr int kLeftOpen = -2;

 private:
  static constexpr uint32_t kTimerId = 1;
  static constexpr int kIdleTicksAllowed = 20;

  void Next() {
    if (steps_.empty()) {
      // Every step ends what it opened at once: a loop still turning after
      // the last one would wait forever, so the test fails instead.
      if (++idleTicks_ < kIdleTicksAllowed) return;
      KillTimer(sink_.handle(), kTimerId);
      if (auto* dialog = dynamic_cast<Dialog*>(Window::GetActiveWindow())) {
        ADD_FAILURE() << "a dialog is still open after the last step: \"" << dialog->text() << "\"";
        dialog->EndDialog(kLeftOpen);
      }
      return;
    }
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
  }

  std::deque<std::function<void()>> steps_;
  int idleTicks_ = 0;
  HiddenWindow sink_;
};

// Every test gets its own hive (TUNEBOX_REGISTRY) and runtime folder
// (XDG_RUNTIME_DIR, where the instance lock lives).
class ShellTest : public ::testing::Test {
 protected:
  ShellTest()
      : hive_(scratch_ / "registry.ini"),
        registry_("TUNEBOX_REGISTRY", hive_.c_str()),
        runtime_("XDG_RUNTIME_DIR", (scratch_ / "run").c_str()),
        cache_("XDG_CACHE_HOME", (scratch_ / "cache").c_str()),
        data_("XDG_DATA_HOME", (scratch_ / "data").c_str()) {
    std::filesystem::create_directories(scratch_ / "run");
    // What start-up would choose; a test that names its skins folder works
    // in that folder alone, as the design's one skins folder.
    theApp.cacheDir = scratch_ / "cache/tunebox/";
    theApp.skin.skinsFolders.clear();
    theApp.skin.workingSkinsDir.clear();
  }

  static std::string KeyPath(const std::string& subKey) {
    return std::string(CReg::kRootKey) + "\\" + CReg::kRootPath + subKey;
  }
  // Stores a value the way the user (or another program) would.
  void Store(const std::string& subKey, const std::string& name, const std::string& value) {
    ASSERT_TRUE(SettingsStore(hive_).Write(KeyPath(subKey), name, value)) << name;
  }
  std::optional<std::string> Stored(const std::string& subKey, const std::string& name) const {
    return SettingsStore(hive_).Read(KeyPath(subKey), name);
  }

  TempFolder scratch_{"shell"};
  std::string hive_;
  ScopedEnv registry_;
  ScopedEnv runtime_;
  ScopedEnv cache_;
  ScopedEnv data_;
};

// The bundle the build wrote: the program and the player's pictures.
inline std::string BundleDir() {
  const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
  return bundle ? bundle : "bundle";
}
