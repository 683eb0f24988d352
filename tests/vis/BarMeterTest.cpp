#include <gtest/gtest.h>

#include "player/vis/BarMeter.h"
#include "tests/vis/VisTestSupport.h"

using vistest::Constant;
using vistest::FakeHost;

namespace {

struct MeterFixture {
  FakeHost host;
  VisSurface surface;
  MeterFixture(int w, int h) : host(w, h) { surface.Create(host, nullptr, w, h); }
};

TEST(BarMeter, FeedSmoothsLimitsAndLetsThePeakRestThenFallFaster) {
  MeterFixture f(255, 172);
  BarMeter meter(f.surface, 2, 4, 1, 128);
  meter.Feed(0, 100);
  EXPECT_EQ(meter.bar(0).level, 50u);
  EXPECT_EQ(meter.bar(0).peak, 50u);
  // Rest 4 frames, fall 1 a frame for 4, 2 for 4, then 3.
  const uint32_t peaks[] = {50, 50, 50, 50, 49, 48, 47, 46, 44, 42, 40, 38, 35};
  const uint32_t levels[] = {25, 12, 6, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(peaks); ++i) {
    meter.Feed(0, 0);
    EXPECT_EQ(meter.bar(0).level, levels[i]) << i;
    EXPECT_EQ(meter.bar(0).peak, peaks[i]) << i;
    EXPECT_EQ(meter.bar(0).hold, i + 1) << i;
  }
  // A rising level lifts the peak and restarts the rest.
  meter.Feed(0, 128);
  meter.Feed(0, 128);
  meter.Feed(0, 128);
  EXPECT_EQ(meter.bar(0).level, 112u);
  EXPECT_EQ(meter.bar(0).peak, 112u);
  EXPECT_EQ(meter.bar(0).hold, 0u);

  // Input above the maximum is limited to it.
  meter.Feed(1, 100000);
  EXPECT_EQ(meter.bar(1).level, 64u);
  // Feeding a bar that does not exist changes nothing.
  meter.Feed(2, 100);
  EXPECT_EQ(meter.bar(1).level, 64u);
}

TEST(BarMeter, APeakThatHeldLongerThanItsHeightDropsToZero) {
  MeterFixture f(20, 20);
  BarMeter meter(f.surface, 1, 4, 1, 128);
  meter.Feed(0, 8);
  const uint32_t peaks[] = {4, 4, 4, 4, 0};
  for (uint32_t p : peaks) {
    meter.Feed(0, 0);
    EXPECT_EQ(meter.bar(0).peak, p);
  }
}

TEST(BarMeter, RenderDrawsFittingBarsWithTheirMarks) {
  // 64 bars of width 4 and gap 1 on a 255-wide surface: bars 0 ... 50 fit,
  // bar 50 covering columns 251 ... 254.
  MeterFixture f(255, 172);
  BarMeter meter(f.surface, 64, 4, 1, 128);
  for (uint32_t j = 0; j < 64; ++j) meter.Feed(j, j == 50 ? 40 : 0);  // bar 50: level 20
  meter.Feed(3, 128);                                                 // bar 3: level 64
  SkinColour bar{};
  bar.red = -1;  // RAMP_X, evaluated once per bar at its left column
  bar.green = 0;
  bar.blue = 0x10;
  const SkinColour peak = Constant(0x00FF00);
  f.surface.Clear(0x777777);
  meter.Render(bar, peak);
  auto want = [](int x, int y) -> uint32_t {
    if (x == 0 || x % 5 == 0 || x > 254) return 0;  // gaps (and column 0)
    const int j = (x - 1) / 5;
    const uint32_t barColour = static_cast<uint32_t>(5 * j * 255 / 255) << 16 | 0x10;
    const int level = j == 50 ? 20 : j == 3 ? 64 : 0;
    if (y < level) return barColour;
    if (y >= level && y < level + 3) return 0x00FF00;
    return 0;
  };
  EXPECT_TRUE(vistest::PixelsAre(f.surface, want, "BarMeterRender255"));
}

TEST(BarMeter, BarsAndMarksTallerThanTheSurfaceAreLeftOut) {
  MeterFixture f(12, 10);
  BarMeter meter(f.surface, 2, 4, 1, 128);
  meter.Feed(0, 22);  // level 11 > H: bar hidden; peak 11: mark hidden
  meter.Feed(1, 20);  // level 10 = H: drawn (its top row is the surface's top row, never written)
  meter.Render(Constant(0xFF0000), Constant(0x0000FF));
  auto want = [](int x, int y) -> uint32_t {
    if (x >= 6 && x <= 9 && y < 9) return 0xFF0000;  // bar 1: rows 0 ... 8; row 9 is the top
    return 0;
  };
  EXPECT_TRUE(vistest::PixelsAre(f.surface, want, "BarMeterTooTall"));

  // A mark that just fits: peak 7, rows 7 ... 9, of which row 9 is never written.
  MeterFixture g(12, 10);
  BarMeter fits(g.surface, 1, 4, 1, 128);
  fits.Feed(0, 14);
  fits.Render(Constant(0xFF0000), Constant(0x0000FF));
  auto want2 = [](int x, int y) -> uint32_t {
    if (x < 1 || x > 4) return 0;
    if (y < 7) return 0xFF0000;
    if (y == 7 || y == 8) return 0x0000FF;
    return 0;
  };
  EXPECT_TRUE(vistest::PixelsAre(g.surface, want2, "BarMeterMarkFits"));
}

}  // namespace
