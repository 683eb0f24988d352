/*
 * Feeds made-up sample blocks to a VUHandler on a fake host and checks both the levels in its
 * meter and the pixels on its surface. Each Update averages the stored level with the block's
 * highest sample, counted as at least 0, so the number and order of calls decide the expected
 * values. A level is also the bar's height in rows, counted up from the bottom.
 */
#include <gtest/gtest.h>

#include "player/vis/VUHandler.h"
#include "tests/vis/VisTestSupport.h"

using vistest::Constant;
using vistest::FakeHost;
using vistest::Snapshot;

namespace {

TEST(VUHandler, BarsShowPositiveExcursionsOfEachBlock) {
  FakeHost host(100, 80);
  host.colours.barColour = Constant(0x00FF00);
  host.colours.peakColour = Constant(0xFFFFFF);
  VUHandler handler(host, 1, 100, 80);
  // Gap 10, bar width (100 - 10 - 1) / 2 = 44: bar 0 columns 1 ... 44, bar 1 55 ... 98.
  EXPECT_EQ(handler.meter().gap(), 10);
  EXPECT_EQ(handler.meter().barWidth(), 44);
  // One positive sample in each channel sets its level: (0 + 100) / 2 = 50 and (0 + 50) / 2 = 25.
  // If magnitude counted, the -128 filler would win over the 100.
  std::vector<int8_t> left(256, -128);
  left[17] = 100;
  std::vector<int8_t> right(256, -5);
  right[200] = 50;
  Snapshot snap(left, &right);
  handler.Update(snap.event);
  EXPECT_EQ(handler.meter().bar(0).level, 50u);
  EXPECT_EQ(handler.meter().bar(1).level, 25u);
  auto want = [](int x, int y) -> uint32_t {
    int level = -1;
    if (x >= 1 && x <= 44) level = 50;
    if (x >= 55 && x <= 98) level = 25;
    if (level < 0) return 0;
    if (y < level) return 0x00FF00;
    if (y < level + 3) return 0xFFFFFF;
    return 0;
  };
  EXPECT_TRUE(vistest::PixelsAre(handler.surface(), want, "VUStereo"));

  // All-negative blocks count as 0.
  Snapshot low = Snapshot::Flat(-3);
  // The old levels still weigh in: (50 + 0) / 2 = 25, and (25 + 0) / 2 = 12 with the half dropped.
  handler.Update(low.event);
  EXPECT_EQ(handler.meter().bar(0).level, 25u);
  EXPECT_EQ(handler.meter().bar(1).level, 12u);
}

TEST(VUHandler, AMonoSnapshotShowsTheFirstBarsValueInTheSecond) {
  FakeHost host(100, 80);
  VUHandler handler(host, 1, 100, 80);
  std::vector<int8_t> mono(256, 0);
  mono[3] = 90;
  Snapshot snap(mono);
  handler.Update(snap.event);
  EXPECT_EQ(handler.meter().bar(0).level, 45u);
  EXPECT_EQ(handler.meter().bar(1).level, 45u);
}

TEST(VUHandler, ALevelAboveTheHeightHidesTheBarUntilItFalls) {
  FakeHost host(100, 40);
  host.colours.barColour = Constant(0x00FF00);
  host.colours.peakColour = Constant(0xFFFFFF);
  VUHandler handler(host, 1, 100, 40);
  Snapshot loud = Snapshot::Flat(127);
  for (int i = 0; i < 4; ++i) handler.Update(loud.event);  // levels 63, 95, 111, 119
  EXPECT_EQ(handler.meter().bar(0).level, 119u);
  auto blank = [](int, int) -> uint32_t { return 0; };
  EXPECT_TRUE(vistest::PixelsAre(handler.surface(), blank, "VUHidden"));
  Snapshot silence = Snapshot::Flat(0);
  for (int i = 0; i < 2; ++i) handler.Update(silence.event);  // 59, 29
  EXPECT_EQ(handler.meter().bar(0).level, 29u);
  // Level 29 fills rows 0 to 28, so row 28 is the highest lit one.
  EXPECT_EQ(handler.surface().Get(1, 28), 0x00FF00u);
  EXPECT_EQ(handler.surface().Get(1, 29), 0u);  // the peak (119) is still far above
}

}  // namespace
