#include "player/engine/FeedbackQueue.h"

#include <algorithm>

void FeedbackQueue::Push(const FeedbackSnapshot& snapshot) {
  if (queue_.size() >= kLimit) {
    queue_.pop_front();
    ++dropped_;
  }
  // After the last one with a moment not later than this one: ties keep order.
  const auto at =
      std::upper_bound(queue_.begin(), queue_.end(), snapshot.moment,
                       [](Clock::time_point m, const FeedbackSnapshot& s) { return m < s.moment; });
  queue_.insert(at, snapshot);
}

std::optional<FeedbackQueue::Clock::time_point> FeedbackQueue::NextDue() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front().moment + kLateness;
}

std::optional<FeedbackSnapshot> FeedbackQueue::TakeDue(Clock::time_point now) {
  if (queue_.empty() || queue_.front().moment + kLateness > now) return std::nullopt;
  FeedbackSnapshot oldest = queue_.front();
  queue_.pop_front();
  while (!queue_.empty() && queue_.front().moment + kLateness <= now) {
    queue_.pop_front();
    ++dropped_;
  }
  return oldest;
}

void FeedbackQueue::Shift(Clock::duration by) {
  for (FeedbackSnapshot& s : queue_) s.moment += by;
}
