// MessageQueue: the user-interface thread's queue of window messages, the
// table of live window handles with their procedures, and per-window timers.
// Thread contract: PostMessage, PostQuitMessage, IsWindow and Wake may be
// called from any thread; everything else belongs to the user-interface
// thread (the first thread that creates a window or runs a loop), which the
// layer checks in every build: a call from elsewhere ends the program with a
// message saying so.
//
// Usage, e.g. an engine wrapper that receives notifications from its threads:
//
//   HiddenWindow sink = HiddenWindow::Create([this](const Message& m) -> LResult {
//     if (IsEngineNotification(m.id)) { Decode(m); return 0; }
//     return 0;
//   });
//   // any thread, any time:
//   PostMessage(sink.handle(), kMsgEngineNotifyFirst + 3, state, 0);
//   // the procedure runs on the user-interface thread, from whatever message
//   // loop is running there (the main loop or a modal dialog's nested loop).
//
// A posted message for a window destroyed before it is dispatched is dropped.
// Timers: SetTimer(handle, id, periodMs) delivers kMsgTimer with wParam = id
// on that handle; a late timer is not queued twice (ticks coalesce).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/window/WindowMessages.h"

// HiddenWindow (platform/window/HiddenWindow.h) wraps RegisterWindow for windows that only receive
// messages.

// A window's name for every thread: a small integer, never reused in a run.
using WindowHandle = uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

struct Message {
  WindowHandle window = kNoWindow;
  MessageId id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

// A window procedure. It runs on the user-interface thread only.
using WindowProc = std::function<LResult(const Message&)>;

// --- any thread -------------------------------------------------------------

// Queues a message for the window; false when the handle names no live window.
bool PostMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0);
// As PostMessage, for news that may wait up to `withinMs` (a position that
// moved): the loop is woken only when it would otherwise sleep longer than
// that; else the message waits for the turn the loop takes anyway (its next
// timer's), in order with every other message.
bool PostMessageWithin(int withinMs, WindowHandle window, MessageId id, WParam wParam = 0,
                       LParam lParam = 0);
// Wake-ups that posts asked of the loop so far (tests).
uint64_t PostedWakeups();
// Ends every running message loop (the innermost first) with this code.
void PostQuitMessage(int code);
bool IsWindow(WindowHandle window);
// Makes the running loop take a turn soon (painting work arrived).
void WakeMessageLoop();
// True on the user-interface thread. Work it does in a turn is painted at the
// end of that turn, so it needs no wake-up.
bool OnUiThread();

// --- user-interface thread --------------------------------------------------

// Ends the program with a clear message unless called on the user-interface
// thread (with no window alive and no loop running, the caller becomes it).
void CheckUiThread();

// Calls the window's procedure now and returns its answer (0 for no window).
LResult SendMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0);

// Registers a procedure under a fresh handle; the window system's windows and
// hidden windows both come from here. UnregisterWindow kills its timers.
WindowHandle RegisterWindow(WindowProc proc);
void UnregisterWindow(WindowHandle window);

// Sets or replaces timer `id` of the window; false for a dead window or a zero period.
bool SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
bool KillTimer(WindowHandle window, uint32_t id);
// The period timer `id` of the window runs at, or 0 when it is not set.
uint32_t TimerPeriod(WindowHandle window, uint32_t id);
// Called by every SetTimer that sets a timer (tests note the periods of timers
// that come and go inside a modal run); null removes it.
using TimerSetHook = std::function<void(WindowHandle window, uint32_t id, uint32_t periodMs)>;
void SetTimerSetHook(TimerSetHook hook);

// The platform side of the loop: the window system installs one so the loop
// also pumps input and paints; without one (tests of pure logic) the loop
// waits on a condition variable.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Translate and dispatch whatever the platform has pending; never blocks.
  virtual void Pump() = 0;
  // Called once per loop turn after messages and timers: paint and present.
  virtual void Idle() = 0;
  // Block up to timeoutMs (-1: no limit) or until Wake from any thread.
  // Returns at once if a wake is already pending.
  virtual void Wait(int timeoutMs) = 0;
  // Any thread.
  virtual void Wake() = 0;
};
// The source stays owned by the caller; null puts back the built-in wait.
void SetEventSource(EventSource* source);

// One turn of the loop: pump the platform, dispatch the posted messages that
// were queued before the turn began, fire due timers, then idle. With `wait`
// it first blocks until something is due. Returns false once a quit was posted.
bool PumpMessages(bool wait);

// A message loop that runs until Quit (its own) or PostQuitMessage (every
// loop's). Nested loops are plain nested Run calls: each keeps dispatching
// the posted messages and timers of every window. Modal dialogs own one.
class EventLoop {
 public:
  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs until Quit; returns the code given to Quit or PostQuitMessage.
  int Run();
  // User-interface thread only (checked): another thread posts a message
  // whose handler quits. Sets plain flags that Run looks at between turns, so
  // the turn under way finishes first (its remaining queued messages, due
  // timers and painting still run), and a loop nested inside this one's turn
  // must return before this one can. Before Run, Run returns at once.
  void Quit(int code);
  bool running() const { return running_; }

 private:
  bool running_ = false;
  bool quit_ = false;
  int code_ = 0;
};

// True after PostQuitMessage until ResetQuit (tests run several loops).
bool QuitPosted();
int QuitCode();
void ResetQuit();

// Counts for tests and benchmarks.
size_t PendingMessageCount();
