/*
 * Feeds known samples to the oscilloscope handler and compares its surface with dot rows worked
 * out by hand. Column x takes sample x, scaled to the height and centred on the middle row. The
 * handler remembers the row of each column's dot, which lets the next update erase it before
 * drawing the new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "player/vis/OscilloscopeHandler.h"
#include "tests/vis/VisTestSupport.h"

using vistest::Constant;
using vistest::FakeHost;
using vistest::Snapshot;

namespace {

TEST(OscilloscopeHandler, DotsMoveAndEachColumnErasesItsLastDot) {
  FakeHost host(8, 10);
  host.colours.scopeColour = Constant(0x22CC44);
  OscilloscopeHandler handler(host, 1, 8, 10);
  // Rows: sample * 10 / 256 + 5, toward zero. -128 -> 0, 127 -> 9 (never shown), 26 -> 6, -26 -> 4.
  std::vector<int8_t> first(256, 0);
  // Only the first four columns get distinct samples; the rest stay 0 and land on the middle row,
  // 5. Rounding toward zero shows at -26: -260 / 256 gives -1 and row 4, where rounding down would
  // give row 3.
  const int8_t firstDots[] = {-128, 127, 26, -26};
  std::copy(std::begin(firstDots), std::end(firstDots), first.begin());
  Snapshot a(first);
  handler.Update(a.event);
  const std::vector<int32_t> rows = {0, 9, 6, 4, 5, 5, 5, 5};
  EXPECT_EQ(handler.lastRow(), rows);
  // Column 1 remembers row 9 although nothing is drawn there, so the expected picture leaves that
  // dot out.
  auto want1 = [&](int x, int y) -> uint32_t {
    return y == rows[static_cast<size_t>(x)] && y != 9 ? 0x22CC44u : 0u;
  };
  EXPECT_TRUE(vistest::PixelsAre(handler.surface(), want1, "ScopeFirst"));

  std::vector<int8_t> second(256, 60);  // 600 / 256 = 2 -> row 7 everywhere
  Snapshot b(second);
  handler.Update(b.event);
  auto want2 = [](int, int y) -> uint32_t { return y == 7 ? 0x22CC44u : 0u; };
  EXPECT_TRUE(vistest::PixelsAre(handler.surface(), want2, "ScopeSecond"));
  EXPECT_EQ(host.window()->BlitCount(), 2);
}

// At width 300 the first plotted column is 300 - 256 = 44, and the last is 255 because a snapshot
// holds 256 samples. Columns outside that range stay black.
TEST(OscilloscopeHandler, AWideSurfacePlotsOnlyColumnsWidthLess256To255) {
  FakeHost host(300, 20);
  host.colours.scopeColour = Constant(0xFFFFFF);
  OscilloscopeHandler handler(host, 1, 300, 20);
  Snapshot flat = Snapshot::Flat(0);
  handler.Update(flat.event);
  for (int x = 0; x < 300; ++x)
    EXPECT_EQ(handler.surface().Get(x, 10), x >= 44 && x <= 255 ? 0xFFFFFFu : 0u) << x;
}

TEST(OscilloscopeHandler, RampColoursAreEvaluatedAtTheDot) {
  FakeHost host(8, 16);
  SkinColour ramp{};
  ramp.red = -2;    // RAMP_Y
  ramp.green = -1;  // RAMP_X
  ramp.blue = 300;  // only the low 8 bits count: 44
  host.colours.scopeColour = ramp;
  OscilloscopeHandler handler(host, 1, 8, 16);
  Snapshot flat = Snapshot::Flat(64);  // 64 * 16 / 256 + 8 = 12
  handler.Update(flat.event);
  for (int x = 0; x < 8; ++x) {
    // Red depends on the row, 12 * 255 / 16 = 191 in every column, while green grows with x and
    // reaches 7 * 255 / 8 = 223 in the last one.
    const uint32_t want =
        static_cast<uint32_t>(12 * 255 / 16) << 16 | static_cast<uint32_t>(x * 255 / 8) << 8 | 44;
    EXPECT_EQ(handler.surface().Get(x, 12), want) << x;
  }
}

}  // namespace
