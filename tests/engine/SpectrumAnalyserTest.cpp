/*
 * Feeds synthetic blocks of signed 8-bit samples to the spectrum analyser and checks the levels it
 * returns, one byte per frequency bin. Feed hands over a block of N samples and Compute then turns
 * the last accepted block into levels, so the tests call them in that order. Between them they pin
 * down the peak's place, the log scale, silence, refused block lengths and outputs wider than the
 * N/2 bins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "player/engine/SpectrumAnalyser.h"

namespace {

// `bin` is the number of cycles in the n samples, so a whole number puts the tone exactly on one
// bin. The amplitude must not exceed 127, or the samples no longer fit int8_t.
std::vector<int8_t> Sine(int n, double bin, double amplitude) {
  std::vector<int8_t> s(n);
  for (int i = 0; i < n; ++i) {
    s[i] =
        static_cast<int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * bin * i / n)));
  }
  return s;
}

int PeakBin(const std::vector<uint8_t>& out) {
  return static_cast<int>(std::max_element(out.begin(), out.end()) - out.begin());
}

}  // namespace

TEST(SpectrumAnalyser, SineGivesItsPeakBin) {
  struct Case {
    int n;
    int bin;
  };
  for (const Case c :
       {Case{128, 10}, Case{128, 1}, Case{128, 63}, Case{1024, 200}, Case{16, 3}, Case{256, 77}}) {
    auto a = SpectrumAnalyser::Create();
    ASSERT_TRUE(a);
    // Bin power grows with N: smaller tones for long blocks keep the peak unclipped.
    const auto s = Sine(c.n, c.bin, std::min(120.0, 120.0 * 128 / c.n));
    ASSERT_EQ(a->Feed(s.data(), c.n), 0);
    std::vector<uint8_t> out(c.n / 2, 0xEE);
    a->Compute(out.data(), c.n / 2);
    EXPECT_EQ(out[0], 0) << c.n;
    EXPECT_EQ(PeakBin(out), c.bin) << "n " << c.n;
    EXPECT_GT(out[c.bin], 100) << "n " << c.n;
    EXPECT_LT(out[c.bin], 254) << "n " << c.n;
    // Far from the tone the Hann window leaves little.
    const int far = (c.bin + c.n / 4) % (c.n / 2);
    // With n 128 and bin 10, far is (10 + 32) % 64 = 42. Bins within 3 of the tone are skipped, as
    // the window spreads the peak over its neighbours.
    if (far > 0 && std::abs(far - c.bin) > 3) {
      EXPECT_LT(out[far], out[c.bin] / 2) << c.n;
    }
  }
}

TEST(SpectrumAnalyser, LevelFollowsTheLogScale) {
  // Halving the amplitude takes 6 dB off the bin power: about 32 steps of 0.19 dB.
  auto a = SpectrumAnalyser::Create();
  std::vector<uint8_t> loud(64), quiet(64);
  auto s = Sine(128, 20, 120);
  a->Feed(s.data(), 128);
  a->Compute(loud.data(), 64);
  s = Sine(128, 20, 60);
  a->Feed(s.data(), 128);
  a->Compute(quiet.data(), 64);
  EXPECT_NEAR(loud[20] - quiet[20], 32, 2);
  EXPECT_LE(loud[20], 254);
}

TEST(SpectrumAnalyser, SilenceIsZero) {
  auto a = SpectrumAnalyser::Create();
  std::vector<int8_t> silence(128, 0);
  ASSERT_EQ(a->Feed(silence.data(), 128), 0);
  std::vector<uint8_t> out(64, 0xEE);
  a->Compute(out.data(), 64);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 64);
}

TEST(SpectrumAnalyser, RefusesCountsThatAreNotPowersOfTwoAndKeepsItsState) {
  auto a = SpectrumAnalyser::Create();
  const auto s = Sine(128, 9, 100);
  ASSERT_EQ(a->Feed(s.data(), 128), 0);
  std::vector<uint8_t> before(64), after(64);
  a->Compute(before.data(), 64);
  // Long enough for the largest count tried below, 2048.
  std::vector<int8_t> other(4096, 50);
  for (int bad : {0, 1, 3, 100, 129, 2048, -4}) {
    EXPECT_EQ(a->Feed(other.data(), bad), -102) << bad;
  }
  a->Compute(after.data(), 64);
  EXPECT_EQ(before, after);
  EXPECT_EQ(a->Feed(other.data(), 2), 0);
}

TEST(SpectrumAnalyser, StretchesToALongerOutput) {
  auto a = SpectrumAnalyser::Create();
  const auto s = Sine(64, 5, 100);
  a->Feed(s.data(), 64);
  std::vector<uint8_t> plain(32), wide(128);
  a->Compute(plain.data(), 32);
  a->Compute(wide.data(), 128);
  // 64 samples give 32 bins, so each fills 128 / 32 = 4 outputs: bin 5 lands on 20 to 23.
  for (int j = 0; j < 128; ++j) EXPECT_EQ(wide[j], plain[j / 4]) << j;
}
