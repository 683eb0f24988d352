/*
 * Checks the message queue, timers and nested event loops by giving hidden windows handlers that
 * record what arrives and decide when a loop ends. Posts may come from other threads, but they are
 * dispatched on the test's thread by a loop or a pump, so the handlers share plain variables
 * without locks. The loops stop only when a handler quits them, so a lost message can show up as a
 * hang rather than a failed check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageQueue.h"

namespace {

class MessageQueueTest : public ::testing::Test {
 protected:
  // A posted quit outlasts the loops it ends, so it would reach the next test unless cleared.
  void TearDown() override { ResetQuit(); }
};

TEST_F(MessageQueueTest, PostFromOtherThreadsArrivesInOrderPerThread) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  EventLoop loop;
  int received = 0;
  HiddenWindow sink([&](const Message& m) -> LResult {
    if (m.id == kMsgEngineNotifyFirst) {
      seen[m.wParam].push_back(static_cast<int>(m.lParam));
      // Ends at message 4 * 500 = 2000, the last one due.
      if (++received == kThreads * kEach) loop.Quit(7);
    }
    return 0;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(PostMessage(sink.handle(), kMsgEngineNotifyFirst, t, i));
    });
  EXPECT_EQ(loop.Run(), 7);
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kEach});
    // Order is checked within a thread only; how the four interleave is left open.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

TEST_F(MessageQueueTest, MessagesForDestroyedWindowsAreDropped) {
  int calls = 0;
  auto sink = std::make_unique<HiddenWindow>([&](const Message&) -> LResult { return ++calls; });
  const WindowHandle handle = sink->handle();
  EXPECT_TRUE(IsWindow(handle));
  EXPECT_TRUE(PostMessage(handle, kMsgUser + 1));
  // Sending calls the handler directly, ahead of the message posted above, so this is call 1.
  EXPECT_EQ(SendMessage(handle, kMsgUser + 2), 1);
  // Destroys the window with one message still queued; the pump below must discard it without a
  // call.
  sink.reset();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, kMsgUser + 3));
  EXPECT_EQ(SendMessage(handle, kMsgUser + 2), 0);
  PumpMessages(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(PendingMessageCount(), 0u);
}

TEST_F(MessageQueueTest, NestedLoopKeepsOuterTimerTickingAndPostedMessagesFlowing) {
  EventLoop outer;
  EventLoop inner;
  int outerTicks = 0;
  int innerTicks = 0;
  int notes = 0;
  HiddenWindow owner;
  HiddenWindow dialog;
  dialog = HiddenWindow([&](const Message& m) -> LResult {
    if (m.id == kMsgTimer && ++innerTicks == 3) {
      KillTimer(dialog.handle(), 1861);
      inner.Quit(kIdOk);
    }
    return 0;
  });
  owner = HiddenWindow([&](const Message& m) -> LResult {
    if (m.id == kMsgTimer && m.wParam == 1861) {
      ++outerTicks;
      // Later owner ticks re-enter this handler while inner.Run is on the stack and only count, so
      // a single inner loop starts.
      if (outerTicks == 1) {
        // Open a "modal" run from inside a handler, as a loading dialog does.
        SetTimer(dialog.handle(), 1861, 20);
        // Joined first, so the note is queued before the inner loop starts and must be dispatched
        // by it.
        std::thread([h = owner.handle()] { PostMessage(h, kMsgEngineNotifyFirst); }).join();
        EXPECT_EQ(inner.Run(), kIdOk);
        EXPECT_GT(outerTicks, 1);
        EXPECT_EQ(notes, 1);
        outer.Quit(0);
      }
    } else if (m.id == kMsgEngineNotifyFirst) {
      ++notes;
    }
    return 0;
  });
  ASSERT_TRUE(SetTimer(owner.handle(), 1861, 5));
  outer.Run();
  EXPECT_EQ(innerTicks, 3);
}

// News that may wait (a position that moved) asks no wake-up of a loop whose
// next timer comes within that time: it is dispatched in that turn, in order
// with a plain message; a plain message asks for one.
TEST_F(MessageQueueTest, APostThatMayWaitWakesNobodyBeforeTheNextTimer) {
  std::vector<std::string> log;
  HiddenWindow w([&](const Message& m) -> LResult {
    log.push_back(m.id == kMsgTimer ? "tick" : "note " + std::to_string(m.wParam));
    return 0;
  });
  ASSERT_TRUE(SetTimer(w.handle(), 1, 10));
  while (log.empty()) PumpMessages(true);  // a turn that slept until its timer
  const uint64_t before = PostedWakeups();
  std::thread([h = w.handle()] {
    EXPECT_TRUE(PostMessageWithin(1000, h, kMsgEngineNotifyFirst, 1));
    EXPECT_TRUE(PostMessageWithin(1000, h, kMsgEngineNotifyFirst, 2));
  }).join();
  // The timer of 10 comes well within the allowed 1000, so neither post asks for a wake-up.
  EXPECT_EQ(PostedWakeups(), before);
  std::thread([h = w.handle()] { EXPECT_TRUE(PostMessage(h, kMsgEngineNotifyFirst, 3)); }).join();
  EXPECT_EQ(PostedWakeups(), before + 1);
  while (log.size() < 4) PumpMessages(true);
  EXPECT_EQ(log, (std::vector<std::string>{"tick", "note 1", "note 2", "note 3"}));
  // A loop that sleeps longer than the post may wait is woken for it.
  KillTimer(w.handle(), 1);
  // Now the next timer is far beyond the 10 that note 5 may wait, so that post has to wake the
  // loop itself; the single tick counted at the end shows that the timer did not help.
  ASSERT_TRUE(SetTimer(w.handle(), 1, 60000));
  std::thread([h = w.handle()] { EXPECT_TRUE(PostMessage(h, kMsgEngineNotifyFirst, 4)); }).join();
  PumpMessages(true);  // turn 1 takes note 4 without sleeping
  std::thread poster(
      [h = w.handle()] { EXPECT_TRUE(PostMessageWithin(10, h, kMsgEngineNotifyFirst, 5)); });
  while (log.size() < 6) PumpMessages(true);
  poster.join();
  EXPECT_EQ(log.back(), "note 5");
  EXPECT_EQ(std::count(log.begin(), log.end(), "tick"), 1);
}

TEST_F(MessageQueueTest, TimersRequireLiveWindowAndPeriod) {
  HiddenWindow w([](const Message&) -> LResult { return 0; });
  EXPECT_FALSE(SetTimer(w.handle(), 1, 0));
  EXPECT_FALSE(SetTimer(9999999, 1, 10));
  EXPECT_TRUE(SetTimer(w.handle(), 1, 10));
  EXPECT_TRUE(KillTimer(w.handle(), 1));
  // The first kill removed the timer, so a second finds nothing.
  EXPECT_FALSE(KillTimer(w.handle(), 1));
}

TEST_F(MessageQueueTest, PostQuitEndsEveryLoop) {
  EventLoop outer, inner;
  HiddenWindow w([&](const Message& m) -> LResult {
    if (m.id == kMsgUser) {
      // Queued before inner starts, so inner is the loop that dispatches it; the quit then ends
      // inner and outer alike, and outer returns 42.
      PostMessage(m.window, kMsgUser + 1);
      inner.Run();
    } else if (m.id == kMsgUser + 1) {
      PostQuitMessage(42);
    }
    return 0;
  });
  PostMessage(w.handle(), kMsgUser);
  EXPECT_EQ(outer.Run(), 42);
  EXPECT_TRUE(QuitPosted());
}

TEST_F(MessageQueueTest, QuitEndsTheLoopAfterItsTurnAndAfterTheLoopsInsideIt) {
  EventLoop outer, inner;
  std::vector<std::string> seen;
  HiddenWindow w([&](const Message& m) -> LResult {
    if (m.id == kMsgUser) {
      seen.push_back("quit outer");
      // Only marks the loop: the rest of this turn still runs, including a whole nested loop, and
      // inner.Quit(4) does not replace the 3.
      outer.Quit(3);
    } else if (m.id == kMsgUser + 1) {
      seen.push_back("same turn");  // queued before the turn began: still runs
      PostMessage(m.window, kMsgUser + 2);
      inner.Run();
      seen.push_back("inner returned");
    } else if (m.id == kMsgUser + 2) {
      seen.push_back("inner turn");
      inner.Quit(4);
    } else if (m.id == kMsgUser + 3) {
      seen.push_back("next turn");
    }
    return 0;
  });
  PostMessage(w.handle(), kMsgUser);
  PostMessage(w.handle(), kMsgUser + 1);
  EXPECT_EQ(outer.Run(), 3);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"quit outer", "same turn", "inner turn", "inner returned"}));
  // The ended loop does not stop later delivery: a plain pump still dispatches.
  PostMessage(w.handle(), kMsgUser + 3);
  PumpMessages(false);
  EXPECT_EQ(seen.back(), "next turn");
}

}  // namespace
