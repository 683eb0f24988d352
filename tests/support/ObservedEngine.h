// ObservedEngine: for its lifetime every player object's requests to the engine
// are noted (the engine still carries them out), so a test checks what the
// player asked for with its values, not only what the window shows. TimerWatch
// notes the period every timer is set with, timers of modal runs included.
// Thread contract: the test's own (user-interface) thread; the log itself may
// be written from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "player/audio/EngineRequestLog.h"
#include "player/audio/XaudioPlayer.h"

class ObservedEngine {
 public:
  ObservedEngine() { XaudioPlayer::SetRequestLog(&log_); }
  ~ObservedEngine() { XaudioPlayer::SetRequestLog(nullptr); }
  ObservedEngine(const ObservedEngine&) = delete;
  ObservedEngine& operator=(const ObservedEngine&) = delete;

  // The requests since the last Take, as text, and forgets them; with names,
  // only the requests of those names.
  std::vector<std::string> Take(std::initializer_list<const char*> names = {}) {
    const std::set<std::string> wanted(names.begin(), names.end());
    std::vector<std::string> out;
    for (const EngineRequestLog::Entry& e : log_.Take())
      if (wanted.empty() || wanted.contains(e.name)) out.push_back(e.Text());
    return out;
  }
  // The same without forgetting.
  std::vector<std::string> Seen(std::initializer_list<const char*> names = {}) const {
    const std::set<std::string> wanted(names.begin(), names.end());
    std::vector<std::string> out;
    for (const EngineRequestLog::Entry& e : log_.Entries())
      if (wanted.empty() || wanted.contains(e.name)) out.push_back(e.Text());
    return out;
  }
  EngineRequestLog& log() { return log_; }

 private:
  EngineRequestLog log_;
};

class TimerWatch {
 public:
  struct Set {
    WindowHandle window;
    uint32_t id;
    uint32_t periodMs;
  };
  TimerWatch() {
    SetTimerSetHook([this](WindowHandle w, uint32_t id, uint32_t ms) {
      sets.push_back({w, id, ms});
    });
  }
  ~TimerWatch() { SetTimerSetHook(nullptr); }
  TimerWatch(const TimerWatch&) = delete;
  TimerWatch& operator=(const TimerWatch&) = delete;

  // The periods timer `id` of that window was set with, in order.
  std::vector<uint32_t> PeriodsOf(WindowHandle window, uint32_t id) const {
    std::vector<uint32_t> out;
    for (const Set& s : sets)
      if (s.window == window && s.id == id) out.push_back(s.periodMs);
    return out;
  }

  std::vector<Set> sets;
};
