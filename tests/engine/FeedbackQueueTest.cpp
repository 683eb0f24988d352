/*
 * Checks FeedbackQueue with times computed from one base instant, so no test has to sleep.
 * Snapshots go in through Push with a moment and a number, and TakeDue is then asked at chosen
 * instants; the number that comes back tells which snapshot survived. A snapshot falls due 10 ms
 * after its moment, and a take that finds several due returns the oldest and discards the others.
 */
#include <gtest/gtest.h>

#include "player/engine/FeedbackQueue.h"

using namespace std::chrono_literals;
using Clock = FeedbackQueue::Clock;

namespace {
FeedbackSnapshot At(Clock::time_point t, uint32_t id) {
  FeedbackSnapshot s;
  s.moment = t;
  s.sequence = id;
  return s;
}
}  // namespace

TEST(FeedbackQueue, OrdersByMomentAndKeepsArrivalOrderForTies) {
  const auto t0 = Clock::now();
  FeedbackQueue q;
  q.Push(At(t0 + 30ms, 1));
  q.Push(At(t0 + 10ms, 2));
  q.Push(At(t0 + 30ms, 3));
  q.Push(At(t0 + 20ms, 4));
  ASSERT_EQ(q.NextDue(), t0 + 20ms);
  std::vector<uint32_t> order;
  for (auto t = t0 + 20ms; q.size() > 0; t += 10ms) {
    auto s = q.TakeDue(t);
    if (s) order.push_back(s->sequence);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1}));  // 3 fell due with 1 and was dropped
}

TEST(FeedbackQueue, DeliversOnlyTheOldestOverdueAndDropsTheRest) {
  const auto t0 = Clock::now();
  FeedbackQueue q;
  for (uint32_t i = 0; i < 5; ++i) q.Push(At(t0 + i * 10ms, i));
  EXPECT_FALSE(q.TakeDue(t0 + 9ms));  // the oldest is due 10 ms after its moment
  // Snapshots 0, 1 and 2 fell due at 10, 20 and 30 ms; 3 is due only at 40 ms.
  auto s = q.TakeDue(t0 + 35ms);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->sequence, 0u);
  EXPECT_EQ(q.size(), 2u);  // 3 and 4 still wait
  EXPECT_EQ(q.dropped(), 2u);
}

TEST(FeedbackQueue, HoldsAtMostTwoHundredDroppingTheOldest) {
  const auto t0 = Clock::now();
  FeedbackQueue q;
  for (uint32_t i = 0; i < 250; ++i) q.Push(At(t0 + i * 1ms, i));
  EXPECT_EQ(q.size(), FeedbackQueue::kLimit);
  auto s = q.TakeDue(t0 + 1000s);
  ASSERT_TRUE(s);
  // 250 pushes into 200 places push out numbers 0 to 49.
  EXPECT_EQ(s->sequence, 50u);
}

TEST(FeedbackQueue, ShiftMovesEveryMoment) {
  const auto t0 = Clock::now();
  FeedbackQueue q;
  q.Push(At(t0, 1));
  q.Shift(500ms);
  EXPECT_FALSE(q.TakeDue(t0 + 100ms));
  EXPECT_TRUE(q.TakeDue(t0 + 510ms));
  q.Push(At(t0, 2));
  q.Clear();
  EXPECT_FALSE(q.NextDue());
}
