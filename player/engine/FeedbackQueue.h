// FeedbackQueue: sound snapshots waiting for the moment they are heard,
// ordered by that moment (ties keep arrival order), at most kLimit (the
// oldest goes first). A snapshot is due kLateness after its moment; of all
// due snapshots only the oldest is handed out and the rest are dropped, so a
// slow handler skips instead of falling behind.
// Thread contract: a plain value; the feedback thread guards it with its lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

struct FeedbackSnapshot {
  static constexpr int kFrames = 256;
  static constexpr int kMaxChannels = 2;
  std::chrono::steady_clock::time_point moment;  // when the sound is heard
  int32_t seconds = 0;                           // the same moment as time of day
  int32_t microseconds = 0;
  uint32_t sequence = 0;
  uint16_t channels = 0;
  std::array<int8_t, kFrames * kMaxChannels> samples{};  // planar: left block, then right
};

class FeedbackQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kLimit = 200;
  static constexpr std::chrono::milliseconds kLateness{10};

  void Push(const FeedbackSnapshot& snapshot);
  // When the oldest snapshot falls due; none for an empty queue.
  std::optional<Clock::time_point> NextDue() const;
  // The oldest of the snapshots due at `now`; the other due ones are dropped.
  std::optional<FeedbackSnapshot> TakeDue(Clock::time_point now);
  // Moves every waiting moment later (after a pause).
  void Shift(Clock::duration by);
  void Clear() { queue_.clear(); }
  size_t size() const { return queue_.size(); }
  // Snapshots dropped unseen since the queue was made.
  uint64_t dropped() const { return dropped_; }

 private:
  std::deque<FeedbackSnapshot> queue_;
  uint64_t dropped_ = 0;
};
