#include "platform/window/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  WindowHandle window;
  uint32_t id;
  Clock::duration period;
  Clock::time_point due;
};

struct QueueState {
  // Shared with every thread.
  std::mutex mutex;
  std::condition_variable posted_cv;
  std::deque<Message> posted;
  std::unordered_set<WindowHandle> live;
  bool wakePending = false;
  // When the loop wakes by itself at the latest (its next timer); far ahead
  // while it may sleep without a limit. Written by the loop before it waits.
  Clock::time_point sleepsUntil = Clock::time_point::max();
  std::atomic<uint64_t> postedWakeups{0};
  std::atomic<EventSource*> source{nullptr};
  std::atomic<bool> quit{false};
  std::atomic<int> quitCode{0};

  // Read by every thread's check, written on the user-interface thread.
  std::atomic<std::thread::id> uiThread{};
  // Mirrors the size of procs, so that a check from another thread need not touch the unlocked
  // map.
  std::atomic<size_t> windowCount{0};
  std::atomic<int> loopDepth{0};

  // User-interface thread only.
  std::unordered_map<WindowHandle, std::shared_ptr<WindowProc>> procs;
  std::vector<Timer> timers;
  // Counts up and is not reused after a window goes, so an old handle does not come to name a
  // newer window.
  WindowHandle nextHandle = 1;
};

QueueState& State() {
  static QueueState state;
  return state;
}

[[noreturn]] void WrongThread() {
  std::fprintf(stderr,
               "tunebox: a window-system call that belongs to the user-interface thread "
               "came from another thread\n");
  std::abort();
}

}  // namespace

void CheckUiThread() {
  QueueState& s = State();
  const std::thread::id me = std::this_thread::get_id();
  if (s.uiThread.load(std::memory_order_relaxed) == me) return;
  // With no window alive and no loop running, whichever thread comes next
  // becomes the user-interface thread (a test may run one per case).
  if (s.windowCount.load() == 0 && s.loopDepth.load() == 0) {
    s.uiThread.store(me);
    return;
  }
  WrongThread();
}

namespace {

void NoteUiThread() {
  CheckUiThread();
}

void WakeLoop() {
  QueueState& s = State();
  // An event source does its own waiting, so it is woken in place of the condition variable.
  if (EventSource* source = s.source.load()) {
    source->Wake();
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    // Set under the mutex, so the change cannot fall between the waiter's test and its sleep and
    // be missed.
    s.wakePending = true;
  }
  s.posted_cv.notify_one();
}

}  // namespace

void WakeMessageLoop() {
  WakeLoop();
}

bool OnUiThread() {
  return State().uiThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

namespace {

LResult Dispatch(const Message& message) {
  QueueState& s = State();
  auto it = s.procs.find(message.window);
  // A handle without a procedure is no error: the message is dropped with the answer 0.
  if (it == s.procs.end()) return 0;
  // The procedure may destroy its own window; keep it alive for the call.
  std::shared_ptr<WindowProc> proc = it->second;
  return (*proc)(message);
}

// Milliseconds until the next timer is due, -1 with no timers.
int NextTimerTimeout() {
  QueueState& s = State();
  if (s.timers.empty()) return -1;
  Clock::time_point next = s.timers.front().due;
  for (const Timer& t : s.timers) next = std::min(next, t.due);
  // Rounded up: with 2.3 ms left, waiting 2 would wake before the timer is due and spend an empty
  // turn.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  // An overdue timer gives 0. Waits are cut at one hour, after which the loop takes a turn and
  // works out the rest afresh.
  return static_cast<int>(std::clamp<long long>(wait, 0, 1000 * 60 * 60));
}

void FireDueTimers() {
  QueueState& s = State();
  const Clock::time_point now = Clock::now();
  // Windows and ids are collected first because a handler may add or remove timers, which would
  // invalidate iterators into the vector.
  std::vector<std::pair<WindowHandle, uint32_t>> due;
  for (const Timer& t : s.timers)
    if (t.due <= now) due.emplace_back(t.window, t.id);
  for (const auto& entry : due) {
    const WindowHandle window = entry.first;
    const uint32_t id = entry.second;
    // An earlier tick's handler may have killed or reset this timer.
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    // A timer that was set again has a due time after now, so its old tick is dropped.
    if (it == s.timers.end() || it->due > now) continue;
    // Late ticks coalesce into one; the next one keeps the period's rhythm.
    it->due += it->period;
    // With a period of 100 and a due time of 1000, firing at 1030 makes the next 1100; firing at
    // 1250 finds 1100 already past and makes it 1350.
    if (it->due <= now) it->due = now + it->period;
    // Called after rescheduling, because the handler may kill the timer or run a nested loop, and
    // the iterator must not be used afterwards.
    Dispatch(Message{window, kMsgTimer, id, 0});
  }
}

bool PopPosted(Message& out) {
  QueueState& s = State();
  // The lock ends with this function, before the message is dispatched, so a procedure can post
  // without deadlock.
  std::lock_guard lock(s.mutex);
  if (s.posted.empty()) return false;
  out = s.posted.front();
  s.posted.pop_front();
  return true;
}

}  // namespace

namespace {

// Queues the message; wakes the loop unless it wakes by itself within `within`.
bool Post(WindowHandle window, MessageId id, WParam wParam, LParam lParam,
          std::optional<Clock::duration> within) {
  QueueState& s = State();
  bool wake = true;
  {
    std::lock_guard lock(s.mutex);
    if (!s.live.contains(window)) return false;
    s.posted.push_back(Message{window, id, wParam, lParam});
    if (within && s.sleepsUntil != Clock::time_point::max())
      wake = s.sleepsUntil > Clock::now() + *within;
  }
  if (!wake) return true;
  s.postedWakeups.fetch_add(1);
  WakeLoop();
  return true;
}

}  // namespace

bool PostMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam) {
  return Post(window, id, wParam, lParam, std::nullopt);
}

bool PostMessageWithin(int withinMs, WindowHandle window, MessageId id, WParam wParam,
                       LParam lParam) {
  return Post(window, id, wParam, lParam, std::chrono::milliseconds(std::max(withinMs, 0)));
}

uint64_t PostedWakeups() {
  return State().postedWakeups.load();
}

void PostQuitMessage(int code) {
  QueueState& s = State();
  // Stored before the flag, so a thread that sees the quit also sees its code.
  s.quitCode.store(code);
  s.quit.store(true);
  WakeLoop();
}

bool IsWindow(WindowHandle window) {
  QueueState& s = State();
  std::lock_guard lock(s.mutex);
  return s.live.contains(window);
}

// Calls the procedure directly and returns its answer, ahead of messages still queued.
LResult SendMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam) {
  NoteUiThread();
  return Dispatch(Message{window, id, wParam, lParam});
}

WindowHandle RegisterWindow(WindowProc proc) {
  NoteUiThread();
  QueueState& s = State();
  const WindowHandle handle = s.nextHandle++;
  s.procs.emplace(handle, std::make_shared<WindowProc>(std::move(proc)));
  s.windowCount.store(s.procs.size());
  std::lock_guard lock(s.mutex);
  s.live.insert(handle);
  return handle;
}

void UnregisterWindow(WindowHandle window) {
  NoteUiThread();
  QueueState& s = State();
  s.procs.erase(window);
  s.windowCount.store(s.procs.size());
  // Timers and queued messages go with the window. A procedure may unregister its own window, as
  // Dispatch holds a reference to it during the call.
  std::erase_if(s.timers, [&](const Timer& t) { return t.window == window; });
  std::lock_guard lock(s.mutex);
  s.live.erase(window);
  std::erase_if(s.posted, [&](const Message& m) { return m.window == window; });
}

static TimerSetHook& SetHook() {
  static TimerSetHook hook;
  return hook;
}

void SetTimerSetHook(TimerSetHook hook) {
  NoteUiThread();
  SetHook() = std::move(hook);
}

uint32_t TimerPeriod(WindowHandle window, uint32_t id) {
  NoteUiThread();
  for (const Timer& t : State().timers)
    if (t.window == window && t.id == id)
      return static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(t.period).count());
  return 0;
}

bool SetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
  NoteUiThread();
  QueueState& s = State();
  if (periodMs == 0 || !s.procs.contains(window)) return false;
  if (const TimerSetHook& hook = SetHook()) hook(window, id, periodMs);
  const auto period = std::chrono::milliseconds(periodMs);
  const Clock::time_point due = Clock::now() + period;
  for (Timer& t : s.timers) {
    if (t.window == window && t.id == id) {
      t.period = period;
      t.due = due;
      return true;
    }
  }
  s.timers.push_back(Timer{window, id, period, due});
  return true;
}

bool KillTimer(WindowHandle window, uint32_t id) {
  NoteUiThread();
  return std::erase_if(State().timers,
                       [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

void SetEventSource(EventSource* source) {
  State().source.store(source);
}

bool PumpMessages(bool wait) {
  NoteUiThread();
  QueueState& s = State();
  if (s.quit.load()) return false;
  EventSource* source = s.source.load();
  if (wait) {
    int timeout = NextTimerTimeout();
    {
      std::unique_lock lock(s.mutex);
      if (!s.posted.empty()) timeout = 0;
      // A post that can wait this long queues without waking the loop.
      s.sleepsUntil = timeout < 0 ? Clock::time_point::max()
                                  : Clock::now() + std::chrono::milliseconds(timeout);
      if (!source && timeout != 0) {
        auto ready = [&] { return s.wakePending || !s.posted.empty() || s.quit.load(); };
        if (timeout < 0)
          s.posted_cv.wait(lock, ready);
        else
          s.posted_cv.wait_for(lock, std::chrono::milliseconds(timeout), ready);
      }
      s.wakePending = false;
    }
    if (source && timeout != 0) source->Wait(timeout);
  }
  if (source) source->Pump();

  // Only what was queued when the turn began, so a procedure that posts to
  // itself cannot starve the timers. One at a time: a message may open a
  // modal dialog whose nested loop must see the rest of the queue.
  size_t budget;
  {
    std::lock_guard lock(s.mutex);
    budget = s.posted.size();
  }
  Message message;
  while (budget-- > 0 && PopPosted(message)) Dispatch(message);

  FireDueTimers();
  if (source) source->Idle();
  return !s.quit.load();
}

int EventLoop::Run() {
  NoteUiThread();
  running_ = true;
  // While the depth is above zero, CheckUiThread will not let another thread take over the role,
  // even with no window alive.
  ++State().loopDepth;
  // A Quit before Run (a dialog ended during its initialisation) runs no turn.
  while (!quit_ && PumpMessages(true)) {
  }
  running_ = false;
  --State().loopDepth;
  // The loop's own Quit takes precedence over a code from PostQuitMessage.
  const int code = quit_ ? code_ : QuitCode();
  // Cleared so that the same loop object can run again.
  quit_ = false;
  return code;
}

void EventLoop::Quit(int code) {
  NoteUiThread();
  // Takes effect when the current turn ends, so messages and timers already due in it are still
  // served.
  quit_ = true;
  code_ = code;
}

bool QuitPosted() {
  return State().quit.load();
}
int QuitCode() {
  return State().quitCode.load();
}
// Until this is called, the quit flag stays set and PumpMessages returns false at once.
void ResetQuit() {
  State().quit.store(false);
  State().quitCode.store(0);
}

size_t PendingMessageCount() {
  QueueState& s = State();
  std::lock_guard lock(s.mutex);
  return s.posted.size();
}
