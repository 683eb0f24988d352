#include <gtest/gtest.h>

#include <cmath>

#include "player/vis/SpectrumHandler.h"
#include "tests/vis/VisTestSupport.h"

using vistest::Constant;
using vistest::FakeHost;
using vistest::Snapshot;

namespace {

std::vector<int8_t> Sine(int n, double cyclesPer128, double amplitude) {
  std::vector<int8_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    s[static_cast<size_t>(i)] =
        static_cast<int8_t>(std::lround(amplitude * std::sin(2 * M_PI * cyclesPer128 * i / 128.0)));
  return s;
}

struct SpectrumFixture {
  FakeHost host;
  explicit SpectrumFixture(int w = 255, int h = 172) : host(w, h) {
    host.colours.barColour = Constant(0xFF8000);
    host.colours.peakColour = Constant(0x00FFFF);
  }
};

TEST(SpectrumHandler, SilenceLeavesOnlyThePeakMarksAtTheBottom) {
  SpectrumFixture f;
  SpectrumHandler handler(f.host, 1, 255, 172);
  Snapshot silence = Snapshot::Flat(0);
  for (int i = 0; i < 3; ++i) handler.Update(silence.event);
  auto want = [](int x, int y) -> uint32_t {
    // Bars 0 ... 50 fit a width of 255; each shows a 3-row mark at rows 0 ... 2.
    if (x >= 1 && x <= 254 && x % 5 != 0 && y < 3) return 0x00FFFF;
    return 0;
  };
  EXPECT_TRUE(vistest::PixelsAre(handler.surface(), want, "SpectrumSilence"));
  EXPECT_EQ(f.host.window()->BlitCount(), 3);
}

TEST(SpectrumHandler, BarsFollowTheAnalysersLevelsScaledByTwentyTwentyFifths) {
  SpectrumFixture f(320, 100);
  SpectrumHandler handler(f.host, 1, 320, 100);
  std::vector<int8_t> tone = Sine(256, 12, 100);
  std::vector<int8_t> quiet(256, 0);
  Snapshot snap(tone, &quiet);  // only channel 0 drives the bars

  // The reference: the analyser itself on the first 128 samples of channel 0.
  std::unique_ptr<SpectrumAnalyser> reference = SpectrumAnalyser::Create();
  ASSERT_TRUE(reference);
  ASSERT_EQ(reference->Feed(tone.data(), 128), 0);
  uint8_t spectrum[64];
  reference->Compute(spectrum, 64);
  ASSERT_GT(spectrum[12], 100);  // the tone's bin is loud

  handler.Update(snap.event);
  handler.Update(snap.event);
  for (uint32_t i = 1; i < 64; ++i) {
    uint32_t v = spectrum[i] * 20u / 25u;
    if (v >= 100) v = 100;
    const uint32_t level = (v / 2 + v) / 2;  // two feeds from 0
    EXPECT_EQ(handler.meter().bar(i - 1).level, level) << "bar " << i - 1;
  }
  // The last bar is never fed.
  EXPECT_EQ(handler.meter().bar(63).level, 0u);
  EXPECT_EQ(handler.meter().bar(63).peak, 0u);
  // Bar 11 (bin 12) is drawn up to its level; bar 63 (columns 316 ... 319) shows only its mark.
  const uint32_t level11 = handler.meter().bar(11).level;
  ASSERT_GT(level11, 10u);
  EXPECT_EQ(handler.surface().Get(56, 0), 0xFF8000u);
  EXPECT_EQ(handler.surface().Get(56, static_cast<int>(level11) - 1), 0xFF8000u);
  EXPECT_EQ(handler.surface().Get(316, 0), 0x00FFFFu);
  EXPECT_EQ(handler.surface().Get(319, 2), 0x00FFFFu);
  EXPECT_EQ(handler.surface().Get(319, 3), 0u);
}

TEST(SpectrumHandler, LoudestBinsAreHeldToTheSurfaceHeight) {
  SpectrumFixture f(255, 40);
  SpectrumHandler handler(f.host, 1, 255, 40);
  // A full-scale square wave is loud in many bins.
  std::vector<int8_t> square(256);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 4) % 2 ? 127 : -128;
  Snapshot snap(square);
  for (int i = 0; i < 12; ++i) handler.Update(snap.event);
  uint32_t highest = 0;
  for (uint32_t j = 0; j < 64; ++j) highest = std::max(highest, handler.meter().bar(j).level);
  EXPECT_LE(highest, 40u);
  EXPECT_GE(highest, 39u);  // the level creeps up to the height and no further
}

TEST(SpectrumHandler, ShortOrOddSnapshotsAreSafe) {
  SpectrumFixture f(64, 32);
  SpectrumHandler handler(f.host, 1, 64, 32);
  std::vector<int8_t> odd(100, 50);
  Snapshot snap(odd);  // not a power of two: the analyser keeps its previous samples
  handler.Update(snap.event);
  FeedbackEvent empty{};
  handler.Update(empty);
  EXPECT_EQ(f.host.window()->BlitCount(), 2);
}

}  // namespace
