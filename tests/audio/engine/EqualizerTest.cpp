/*
 * Feeds synthetic sine tones or constant samples through Equalizer and OutputGain in place and
 * measures what comes out. Both glide to new settings instead of jumping, so the level tests look
 * only at the end of a long buffer, while other tests examine the glide itself through the
 * differences between neighbouring samples. An equalizer table holds the 32 left bands first and
 * the 32 right bands after them, and buffers are interleaved by channel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "player/audio/engine/Equalizer.h"
#include "player/audio/engine/OutputGain.h"
#include "tests/audio/engine/AudioFixtures.h"

namespace {

constexpr int kRate = 44100;

// Gives the same sine on each channel, interleaved, in units of 16-bit samples: the default peak
// of 8000 leaves room for a boost of 12 dB, which brings it to about 31850, still below 32767.
std::vector<float> Tone(double hz, int frames, int channels, double amplitude = 8000) {
  std::vector<float> s(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      s[static_cast<size_t>(i) * channels + c] =
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
    }
  }
  return s;
}

// Keeps the last frames only, so the glide at the start does not enter the measurement. The buffer
// must hold at least that many frames, as the start index is an unsigned subtraction.
std::vector<int16_t> Tail(const std::vector<float>& s, int channels, int frames) {
  std::vector<int16_t> out;
  for (size_t i = s.size() - static_cast<size_t>(frames) * channels; i < s.size(); ++i) {
    out.push_back(static_cast<int16_t>(std::lround(s[i])));
  }
  return out;
}

}  // namespace

TEST(Equalizer, BandGainShowsAtItsCentre) {
  struct Case {
    int band;
    int steps;
  };
  // Covers the lowest and highest band, cuts and boosts, and both ends of the step range.
  for (const Case c :
       {Case{4, 50}, Case{16, -100}, Case{16, 100}, Case{25, 25}, Case{31, -50}, Case{0, 100}}) {
    Equalizer eq(kRate, 2);
    EqualizerTable t{};
    t[c.band] = static_cast<int8_t>(c.steps);       // left
    t[32 + c.band] = static_cast<int8_t>(c.steps);  // right
    eq.SetTable(t.data());
    const double hz = Equalizer::CentreHz(c.band);
    auto s = Tone(hz, kRate, 2);
    eq.Process(s.data(), kRate);
    const auto tail = Tail(s, 2, kRate / 2);
    // Level of the input tone against full scale, about -12.2 dB; subtracting it from the measured
    // level leaves the gain of the band alone.
    const double inDb = 20 * std::log10(8000.0 / 32768.0);
    for (int ch = 0; ch < 2; ++ch) {
      const double got = audiotest::ToneLevelDb(tail, 2, ch, kRate, hz) - inDb;
      EXPECT_NEAR(got, c.steps * Equalizer::kDbPerStep, 0.3) << "band " << c.band << " ch " << ch;
    }
  }
}

TEST(Equalizer, ChannelsHaveTheirOwnBands) {
  Equalizer eq(kRate, 2);
  EqualizerTable t{};
  // The right channel's entry for the same band is 42 and stays zero, so the difference between
  // the channels is the whole boost: 100 steps make 12 dB.
  t[10] = 100;  // left only
  eq.SetTable(t.data());
  const double hz = Equalizer::CentreHz(10);
  auto s = Tone(hz, kRate, 2);
  eq.Process(s.data(), kRate);
  const auto tail = Tail(s, 2, kRate / 2);
  EXPECT_NEAR(
      audiotest::ToneLevelDb(tail, 2, 0, kRate, hz) - audiotest::ToneLevelDb(tail, 2, 1, kRate, hz),
      12.0, 0.3);
}

TEST(Equalizer, FlatTableAndNoTableLeaveSamplesUntouched) {
  // An all-zero table and no table must behave alike. The samples are compared exactly, since a
  // bypassed equalizer may not even round them.
  for (bool flat : {true, false}) {
    Equalizer eq(kRate, 2);
    EqualizerTable t{};
    eq.SetTable(flat ? t.data() : nullptr);
    EXPECT_FALSE(eq.active());
    auto s = Tone(1000, 4096, 2);
    const auto before = s;
    eq.Process(s.data(), 4096);
    EXPECT_EQ(s, before);
  }
}

TEST(Equalizer, SwitchingOffGlidesBackToBypass) {
  Equalizer eq(kRate, 2);
  EqualizerTable t;
  t.fill(60);
  eq.SetTable(t.data());
  auto s = Tone(500, 8192, 2);
  eq.Process(s.data(), 8192);
  EXPECT_TRUE(eq.active());
  eq.SetTable(nullptr);
  // The table is gone at once, but the sound still has to glide back: active() is expected to be
  // false only after another 8192 frames, about 186 ms.
  EXPECT_FALSE(eq.table().has_value());
  auto more = Tone(500, 8192, 2);
  eq.Process(more.data(), 8192);
  EXPECT_FALSE(eq.active());
}

TEST(Equalizer, ChangingTheTableWhilePlayingDoesNotClick) {
  // A change of +12 dB arrives mid-tone; the samples grow smoothly.
  Equalizer eq(kRate, 1);
  auto s = Tone(250, kRate / 2, 1);
  const int half = kRate / 4;
  eq.Process(s.data(), half);
  EqualizerTable t;
  t.fill(100);
  eq.SetTable(t.data());
  // Continues the same tone in the same buffer, so a jump at the join would show up as one large
  // step between neighbours.
  eq.Process(s.data() + half, kRate / 2 - half);
  float steadyStep = 0, worstStep = 0;
  for (int i = 1; i < kRate / 2; ++i) {
    const float step = std::abs(s[i] - s[i - 1]);
    // The last 2000 samples, about 11 periods of 250 Hz, give the largest step of the tone at its
    // new, louder level. No step anywhere may exceed that by more than a tenth.
    if (i > kRate / 2 - 2000) steadyStep = std::max(steadyStep, step);
    worstStep = std::max(worstStep, step);
  }
  EXPECT_LE(worstStep, steadyStep * 1.1f);
}

TEST(OutputGain, LevelAndBalanceLaw) {
  struct Case {
    int balance, level, master;
    double left, right;
  };
  const double r = std::cos(std::numbers::pi / 4);
  // Level and master act squared: 50 of 100 gives 0.25. Balance leaves the nearer side at full
  // gain and lowers the other along a cosine: 75 is halfway to the right, so left gets cos(pi/4),
  // about 0.707.
  for (const Case c :
       {Case{50, 100, 100, 1, 1}, Case{50, 50, 100, 0.25, 0.25}, Case{50, 0, 100, 0, 0},
        Case{75, 100, 100, r, 1}, Case{25, 100, 100, 1, r}, Case{100, 100, 100, 0, 1},
        Case{0, 100, 100, 1, 0}, Case{50, 100, 50, 0.25, 0.25}}) {
    EXPECT_NEAR(OutputGain::ChannelGain(0, c.balance, c.level, c.master), c.left, 1e-9)
        << c.balance << "/" << c.level;
    EXPECT_NEAR(OutputGain::ChannelGain(1, c.balance, c.level, c.master), c.right, 1e-9)
        << c.balance << "/" << c.level;
  }
}

TEST(OutputGain, ChangesGlideAndSettle) {
  OutputGain g;
  g.SetRate(kRate);
  EXPECT_TRUE(g.unity());
  g.Set(50, 0, 100);
  std::vector<float> s(2 * 2048, 10000.0f);
  g.Process(s.data(), 2048, 2);
  // Falls over about 10 ms, then silent.
  EXPECT_GT(s[2 * 10], 9000.0f);
  // Index 2 * i is the left sample of frame i; frame 300 is 6.8 ms into the fall.
  EXPECT_LT(s[2 * 300], 5000.0f);
  EXPECT_EQ(s[2 * 2000], 0.0f);
  // A fall from 10000 over 10 ms, or 441 frames, is about 23 per frame, so a limit of 30 admits
  // the glide but no jump.
  for (int i = 1; i < 2048; ++i) EXPECT_LE(std::abs(s[2 * i] - s[2 * (i - 1)]), 30.0f);
  g.Set(50, 100, 100);
  std::vector<float> t(2 * 2048, 100.0f);
  g.Process(t.data(), 2048, 2);
  // Unity has to return once the glide has ended; 2048 frames are about 46 ms.
  EXPECT_TRUE(g.unity());
}

TEST(Equalizer, StereoResultDoesNotDependOnCallSizesOrArithmetic) {
  // Steady filters cut into calls of any size, and a glide cut into calls of
  // whole glide steps, with and without fused multiply-adds: the same sound
  // to well under one 16-bit step.
  EqualizerTable t;
  // Spreads the entries over -100 to 100 with neighbours far apart: entry 0 is -100, entry 1 is
  // -63, entry 6 wraps round to -79.
  for (int i = 0; i < kEqualizerTableSize; ++i) t[i] = static_cast<int8_t>((i * 37) % 201 - 100);
  const auto input = Tone(90, kRate / 4, 2, 6000);
  auto run = [&](bool settled, int callFrames, bool fused) {
    Equalizer eq(kRate, 2);
    eq.SetFusedMultiplyAdd(fused);
    eq.SetTable(t.data());
    // Settling skips the glide, which leaves steady filters that may be cut at any frame.
    if (settled) eq.Settle();
    auto s = input;
    const int frames = static_cast<int>(s.size() / 2);
    for (int at = 0; at < frames; at += callFrames) {
      // The last call takes what is left: 11025 frames in calls of 1000 end with one of 25.
      eq.Process(s.data() + 2 * at, std::min(callFrames, frames - at));
    }
    return s;
  };
  struct Case {
    bool settled;
    int callFrames;
  };
  for (const bool settled : {true, false}) {
    const auto reference = run(settled, 256, false);
    // The unsettled cases use multiples of 32 frames, so their calls end on whole glide steps;
    // sizes 1 and 7 are tried with settled filters only.
    for (const Case c : {Case{true, 1}, Case{true, 7}, Case{true, 1000}, Case{false, 32},
                         Case{false, 256}, Case{false, 1024}}) {
      // A gliding start sounds different from a settled one, so each case is held against the
      // reference of its own kind.
      if (c.settled != settled) continue;
      for (const bool fused : {false, true}) {
        const auto got = run(settled, c.callFrames, fused);
        float worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
          worst = std::max(worst, std::abs(got[i] - reference[i]));
        EXPECT_LT(worst, 0.01f) << "calls of " << c.callFrames << " frames, settled " << settled
                                << ", fused " << fused;
      }
    }
  }
}
