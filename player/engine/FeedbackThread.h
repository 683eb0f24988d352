// FeedbackThread: the engine's feedback side. It takes snapshots of what the
// decode path writes to the output (Produce), holds them in a FeedbackQueue
// and, on a thread of its own, hands each in time to the handler instance of
// the registered feedback module; it also creates, switches and destroys
// that instance by name. Every module operation runs on this thread.
// Thread contract: Produce is called by the decode path, everything else by
// the engine's control thread; the thread itself owns module and instance.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "player/engine/FeedbackModule.h"
#include "player/engine/FeedbackQueue.h"

// The accessor's answer for a name that was never set.
constexpr int32_t kFeedbackErrorNoSuchProperty = -1;

class FeedbackThread {
 public:
  using Clock = std::chrono::steady_clock;

  FeedbackThread();
  // Stops and destroys the instance on the thread, then joins it.
  ~FeedbackThread();
  FeedbackThread(const FeedbackThread&) = delete;
  FeedbackThread& operator=(const FeedbackThread&) = delete;

  // Checks a module record against the contract: version bits 8 to 23 and
  // the five operations the engine calls.
  static bool IsAcceptable(const FeedbackModule& record);

  // Snapshots per second; 0 turns them off.
  void SetRate(int perSecond);
  // Calls the registration function on the thread and takes the record when
  // it is acceptable (replacing a previous module and its instance).
  void RegisterModule(FeedbackModuleInitFunction init);
  void SetEnvironmentInteger(const std::string& name, intptr_t value);
  void SetHandlerName(const std::string& name);
  void Start();
  void SetPaused(bool paused);
  // Forgets every waiting snapshot (stop, seek, a new input).
  void Clear();

  // Decode path: one output block of interleaved 16-bit frames that will be
  // heard after `bufferedMs`. Takes a snapshot when the period has passed.
  void Produce(const int16_t* frames, int count, int channels, int bufferedMs);

  // Counts for tests and benchmarks.
  uint64_t produced() const { return produced_.load(); }
  uint64_t delivered() const { return delivered_.load(); }

 private:
  void Run();
  void Post(std::function<void()> command);
  // Feedback thread only.
  void CreateInstance();
  void DestroyInstance();
  static int32_t GetInteger(FeedbackEnvironment* environment, const char* name, intptr_t* value);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<std::function<void()>> commands_;
  FeedbackQueue queue_;
  bool paused_ = false;
  Clock::time_point pausedAt_{};
  int rate_ = 0;
  std::optional<Clock::time_point> lastMoment_;
  uint32_t sequence_ = 0;

  // Owned by the feedback thread.
  std::optional<FeedbackModule> module_;
  XA_FeedbackHandlerInstance* instance_ = nullptr;
  std::string name_;
  bool started_ = false;
  std::map<std::string, intptr_t> environment_;
  FeedbackEnvironmentOps environmentOps_{};

  std::atomic<uint64_t> produced_{0};
  std::atomic<uint64_t> delivered_{0};
  std::thread thread_;
};
