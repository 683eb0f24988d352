/*
 * Checks the loading dialog, which advances a progress bar by timer ticks and ends itself with 0
 * on the tick after the bar is full. theApp supplies its text and seconds, so a test sets them
 * before DoModal. Steps callbacks then send extra ticks or keys from inside the dialog while its
 * real timer may also fire, which is why some checks count from the ticks already taken and the
 * totals come from the counting subclass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerApp.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Counts the ticks of its own timer, whoever sends them.
class CountingDelay : public CDelay {
 public:
  int timerTicks = 0;

 protected:
  void OnTimer(uint32_t id) override {
    if (id == kIdtPlayer) ++timerTicks;
    // Each id is passed on; without this the ticks would be counted but the bar would stand still.
    CDelay::OnTimer(id);
  }
};

// Delivers timer ticks to the dialog until it ends (or a bound is reached),
// one after the other within one loop turn, so no real tick comes between.
void TickUntilEnded(CountingDelay& d, int bound = 1000) {
  // A result of -1 means the dialog is still open.
  for (int i = 0; i < bound && d.result() == -1; ++i) d.Send(kMsgTimer, CDelay::kIdtPlayer);
}

class CDelayTest : public ShellTest {
 protected:
  CDelayTest() {
    theApp.loadingText = "Loading Animations...";
    theApp.loadingSeconds = 2;
  }
};

TEST_F(CDelayTest, ClosesOnTheTickAfterTheBarIsFull) {
  struct Case {
    int seconds;
    int ticksToClose;
  };
  // Ten ticks a second fill the bar and one more closes it: 2 seconds give 2 * 10 + 1 = 21. With 0
  // or -3 seconds the limit is already reached, so the first tick closes.
  const Case cases[] = {{2, 21}, {5, 51}, {0, 1}, {-3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    theApp.loadingSeconds = c.seconds;
    CountingDelay d;
    int rangeHigh = -1;
    Steps steps({[&] {
      rangeHigh = d.progress.high();
      EXPECT_EQ(d.progress.pos(), d.ticks);
      TickUntilEnded(d);
    }});
    EXPECT_EQ(d.DoModal(), 0);
    EXPECT_EQ(d.timerTicks, c.ticksToClose);
    EXPECT_EQ(d.tickLimit, c.seconds * 10);
    EXPECT_EQ(d.ticks, std::max(0, c.seconds * 10));
    // The bar's bound is 16 bits wide, so -3 seconds, a limit of -30, becomes 65536 - 30 = 65506.
    EXPECT_EQ(rangeHigh, static_cast<uint16_t>(c.seconds * 10));
  }
}

TEST_F(CDelayTest, TheBarFollowsTheTicks) {
  CountingDelay d;
  std::vector<int> positions;
  Steps steps({[&] {
    // Counted from wherever its own timer has got to.
    const int start = d.ticks;
    for (int i = 0; i < 3; ++i) {
      d.Send(kMsgTimer, CDelay::kIdtPlayer);
      positions.push_back(d.progress.pos() - start);
    }
    // Another timer of the window is not the dialog's tick.
    d.Send(kMsgTimer, 7);
    positions.push_back(d.ticks - start);
    PressKey(Key::Escape);
  }});
  EXPECT_EQ(d.DoModal(), kIdCancel);
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(CDelayTest, ItsOwnTimerRunsItToTheEnd) {
  theApp.loadingSeconds = 0;
  CountingDelay d;
  EXPECT_EQ(d.DoModal(), 0);
  EXPECT_EQ(d.timerTicks, 1);
  EXPECT_FALSE(d.created());
}

TEST_F(CDelayTest, EscEndsItEarlyAndEnterDoesNot) {
  theApp.loadingSeconds = 2;
  CountingDelay d;
  bool openAfterEnter = false;
  Steps steps({[&] {
                 d.Send(kMsgTimer, CDelay::kIdtPlayer);
                 PressKey(Key::Enter);
               },
               [&] {
                 // Checked in a step of its own, after the dialog has had its turn to handle
                 // Enter.
                 openAfterEnter = d.created() && d.result() == -1;
                 PressKey(Key::Escape);
               }});
  EXPECT_EQ(d.DoModal(), kIdCancel);
  EXPECT_TRUE(openAfterEnter);
  EXPECT_GE(d.ticks, 1);
}

TEST_F(CDelayTest, TemplateTextAndALargeRangeKeepsItsLowBits) {
  theApp.loadingSeconds = 6554;  // 65540 ticks: the bar's bound keeps 65540 & 0xFFFF
  CountingDelay d;
  Steps steps({[&] {
    EXPECT_EQ(d.text(), "Loading Animations...");
    EXPECT_EQ(d.width(), 149 * 6 / 4);
    EXPECT_EQ(d.height(), 14 * 13 / 8);
    EXPECT_EQ(d.progress.id(), 1009);
    EXPECT_EQ(d.progress.rect(), (Rect{0, 0, 150 * 6 / 4, 14 * 13 / 8}));
    EXPECT_EQ(d.tickLimit, 65540);
    EXPECT_EQ(d.progress.high(), 4);
    EXPECT_EQ(d.timerId, 1861u);
    PressKey(Key::Escape);
  }});
  EXPECT_EQ(d.DoModal(), kIdCancel);
}

TEST_F(CDelayTest, SecondsBeyondWhatTicksCanCountDoNotOverflow) {
  theApp.loadingSeconds = INT_MAX;
  CountingDelay d;
  Steps steps({[&] {
    // INT_MAX * 10 does not fit an int, so the limit stops at INT_MAX.
    EXPECT_EQ(d.tickLimit, INT_MAX);
    const int before = d.ticks;
    d.Send(kMsgTimer, CDelay::kIdtPlayer);
    EXPECT_EQ(d.ticks, before + 1);
    PressKey(Key::Escape);
  }});
  EXPECT_EQ(d.DoModal(), kIdCancel);
}

}  // namespace
