#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "player/engine/Equalizer.h"
#include "player/engine/OutputGain.h"
#include "tests/support/AudioFixtures.h"

namespace {

constexpr int kRate = 44100;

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

// The equalizer as its documentation describes it, written plainly: per
// channel, 32 peaking biquads (the audio cookbook's form) in series, in
// doubles, on centres 20 Hz * 800^(k/31) (log-spaced up to 16 kHz) kept below
// 0.45 of the rate, each as wide as the spacing of the centres
// (Q = sqrt(r) / (r - 1) for the centre ratio r), with A = 10^(dB/40) and
// 0.12 dB a table step. The processor variants are only compared with each
// other elsewhere; this catches a fault they would all share.
class ReferenceEqualizer {
 public:
  ReferenceEqualizer(int rate, int channels, const EqualizerTable& table) : channels_(channels) {
    const double ratio = std::pow(16000.0 / 20.0, 1.0 / 31.0);
    const double q = std::sqrt(ratio) / (ratio - 1.0);
    for (int c = 0; c < channels; ++c) {
      for (int k = 0; k < 32; ++k) {
        const double centre = std::min(20.0 * std::pow(ratio, k), 0.45 * rate);
        const double gainDb = 0.12 * std::clamp<int>(table[32 * c + k], -100, 100);
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * std::numbers::pi * centre / rate;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        Biquad& f = filters_[c][k];
        f.b0 = (1.0 + alpha * a) / a0;
        f.b1 = -2.0 * std::cos(w0) / a0;
        f.b2 = (1.0 - alpha * a) / a0;
        f.a1 = f.b1;
        f.a2 = (1.0 - alpha / a) / a0;
      }
    }
  }

  std::vector<double> Process(const std::vector<float>& input) {
    std::vector<double> out(input.begin(), input.end());
    for (size_t i = 0; i < out.size(); ++i) {
      for (Biquad& f : filters_[i % channels_]) {
        const double x = out[i];
        const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        out[i] = y;
      }
    }
    return out;
  }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  int channels_;
  std::array<std::array<Biquad, 32>, 2> filters_{};
};

// Reproducible noise, different on each channel, so every band has signal.
std::vector<float> Noise(int frames, int channels, double amplitude) {
  std::vector<float> s(static_cast<size_t>(frames) * channels);
  uint32_t x = 12345;
  for (float& v : s) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<float>(amplitude * (static_cast<double>(x >> 8) / (1 << 24) * 2.0 - 1.0));
  }
  return s;
}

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
  eq.Process(s.data() + half, kRate / 2 - half);
  float steadyStep = 0, worstStep = 0;
  for (int i = 1; i < kRate / 2; ++i) {
    const float step = std::abs(s[i] - s[i - 1]);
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
  EXPECT_LT(s[2 * 300], 5000.0f);
  EXPECT_EQ(s[2 * 2000], 0.0f);
  for (int i = 1; i < 2048; ++i) EXPECT_LE(std::abs(s[2 * i] - s[2 * (i - 1)]), 30.0f);
  g.Set(50, 100, 100);
  std::vector<float> t(2 * 2048, 100.0f);
  g.Process(t.data(), 2048, 2);
  EXPECT_TRUE(g.unity());
}

TEST(Equalizer, StereoResultDoesNotDependOnCallSizesOrArithmetic) {
  // Steady filters cut into calls of any size, and a glide cut into calls of
  // whole glide steps, with and without fused multiply-adds: the same sound
  // to well under one 16-bit step.
  EqualizerTable t;
  for (int i = 0; i < kEqualizerTableSize; ++i) t[i] = static_cast<int8_t>((i * 37) % 201 - 100);
  const auto input = Tone(90, kRate / 4, 2, 6000);
  auto run = [&](bool settled, int callFrames, bool fused) {
    Equalizer eq(kRate, 2);
    eq.SetFusedMultiplyAdd(fused);
    eq.SetTable(t.data());
    if (settled) eq.Settle();
    auto s = input;
    const int frames = static_cast<int>(s.size() / 2);
    for (int at = 0; at < frames; at += callFrames) {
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
    for (const Case c : {Case{true, 1}, Case{true, 7}, Case{true, 1000}, Case{false, 32},
                         Case{false, 256}, Case{false, 1024}}) {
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

TEST(Equalizer, EveryVariantMatchesAPlainReferenceFilter) {
  // Tables with every band used, all at the top, single bands at both ends,
  // and one channel only; rates where the top centres stay put and where
  // they are held below the Nyquist limit.
  std::vector<EqualizerTable> tables(5, EqualizerTable{});
  for (int i = 0; i < kEqualizerTableSize; ++i) {
    tables[0][i] = static_cast<int8_t>((i * 37) % 201 - 100);
    tables[1][i] = 100;
  }
  tables[2][0] = tables[2][32] = -100;
  tables[3][31] = tables[3][63] = 100;
  for (int i = 0; i < 32; ++i) tables[4][i] = static_cast<int8_t>(100 - 6 * i);
  constexpr int kFrames = 8192;
  for (const int rate : {44100, 48000, 22050, 8000}) {
    for (const int channels : {2, 1}) {
      for (size_t t = 0; t < tables.size(); ++t) {
        const auto input = Noise(kFrames, channels, 6000);
        ReferenceEqualizer reference(rate, channels, tables[t]);
        const std::vector<double> want = reference.Process(input);
        double peak = 0;
        for (double v : want) peak = std::max(peak, std::abs(v));
        for (const bool fused : {false, true}) {
          Equalizer eq(rate, channels);
          eq.SetFusedMultiplyAdd(fused);
          eq.SetTable(tables[t].data());
          eq.Settle();
          auto got = input;
          eq.Process(got.data(), kFrames);
          double worst = 0;
          for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - want[i]));
          // The variants' own rounding (mono rounds to float after every band, stereo after
          // the last; fused steps) stays within a few float steps of the peak, or a sixteenth
          // of a 16-bit step; a centre, width or gain off by a percent goes far beyond.
          EXPECT_LT(worst, 4e-6 * peak + 1.0 / 16)
              << "rate " << rate << ", " << channels << " channels, table " << t << ", fused "
              << fused << ", peak " << peak;
        }
      }
    }
  }
}
