#include "player/audio/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Gains move at most this far per sub-block while gliding to a new table:
// 0.5 dB per 32 frames takes a full 24 dB swing in about 35 ms at 44.1 kHz.
constexpr double kGlideDbPerBlock = 0.5;
constexpr int kGlideBlockFrames = 32;
// Neighbouring centres are a third of an octave apart; the bandwidth matches.
const double kRatio = std::pow(Equalizer::kHighestCentreHz / Equalizer::kLowestCentreHz,
                               1.0 / (Equalizer::kBands - 1));
const double kQ = std::sqrt(kRatio) / (kRatio - 1.0);
// Centres above this fraction of the rate would fold at the Nyquist limit.
constexpr double kHighestCentreOfRate = 0.45;
}  // namespace

double Equalizer::CentreHz(int band) { return kLowestCentreHz * std::pow(kRatio, band); }

Equalizer::Equalizer(int rate, int channels) : rate_(rate), channels_(channels) {
  SetFormat(rate, channels);
}

void Equalizer::SetFormat(int rate, int channels) {
  rate_ = rate > 0 ? rate : 44100;
  channels_ = std::clamp(channels, 1, kMaxChannels);
  for (auto& channel : bands_) {
    for (int i = 0; i < kBands; ++i) {
      channel[i].x1 = channel[i].x2 = channel[i].y1 = channel[i].y2 = 0;
      Design(channel[i], i);
    }
  }
}

void Equalizer::SetTable(const int8_t* table) {
  if (table) {
    EqualizerTable t;
    std::copy(table, table + kEqualizerTableSize, t.begin());
    table_ = t;
  } else {
    table_.reset();
  }
  for (int c = 0; c < kMaxChannels; ++c) {
    for (int i = 0; i < kBands; ++i) {
      const int steps = table ? std::clamp<int>(table[c * kBands + i], -kMaxSteps, kMaxSteps) : 0;
      bands_[c][i].targetDb = steps * kDbPerStep;
    }
  }
}

void Equalizer::Settle() {
  for (auto& channel : bands_) {
    for (int i = 0; i < kBands; ++i) {
      channel[i].currentDb = channel[i].targetDb;
      Design(channel[i], i);
    }
  }
}

bool Equalizer::active() const {
  for (int c = 0; c < channels_; ++c) {
    for (const Band& b : bands_[c]) {
      if (b.currentDb != 0 || b.targetDb != 0) return true;
    }
  }
  return false;
}

void Equalizer::Design(Band& band, int index) const {
  const double f = std::min(CentreHz(index), kHighestCentreOfRate * rate_);
  const double a = std::pow(10.0, band.currentDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * f / rate_;
  const double alpha = std::sin(w0) / (2.0 * kQ);
  const double cosw = std::cos(w0);
  const double a0 = 1.0 + alpha / a;
  band.b0 = (1.0 + alpha * a) / a0;
  band.b1 = -2.0 * cosw / a0;
  band.b2 = (1.0 - alpha * a) / a0;
  band.a1 = -2.0 * cosw / a0;
  band.a2 = (1.0 - alpha / a) / a0;
}

void Equalizer::Glide() {
  for (int c = 0; c < channels_; ++c) {
    for (int i = 0; i < kBands; ++i) {
      Band& b = bands_[c][i];
      if (b.currentDb == b.targetDb) continue;
      const double delta = std::clamp(b.targetDb - b.currentDb, -kGlideDbPerBlock, kGlideDbPerBlock);
      b.currentDb = std::abs(b.targetDb - b.currentDb) <= kGlideDbPerBlock ? b.targetDb
                                                                            : b.currentDb + delta;
      Design(b, i);
    }
  }
}

void Equalizer::Process(float* frames, int count) {
  for (int start = 0; start < count; start += kGlideBlockFrames) {
    Glide();
    const int n = std::min(kGlideBlockFrames, count - start);
    for (int c = 0; c < channels_; ++c) {
      float* p = frames + static_cast<size_t>(start) * channels_ + c;
      for (int i = 0; i < kBands; ++i) {
        Band& b = bands_[c][i];
        if (b.currentDb == 0) {
          // Skipped band: keep its history as if it passed the signal, so it
          // can start filtering later without a jump.
          if (n >= 2) {
            b.x2 = b.y2 = p[(n - 2) * channels_];
            b.x1 = b.y1 = p[(n - 1) * channels_];
          } else {
            b.x2 = b.y2 = b.x1;
            b.x1 = b.y1 = p[0];
          }
          continue;
        }
        double x1 = b.x1, x2 = b.x2, y1 = b.y1, y2 = b.y2;
        const double b0 = b.b0, b1 = b.b1, b2 = b.b2, a1 = b.a1, a2 = b.a2;
        for (int k = 0; k < n; ++k) {
          const double x = p[k * channels_];
          const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
          x2 = x1;
          x1 = x;
          y2 = y1;
          y1 = y;
          p[k * channels_] = static_cast<float>(y);
        }
        b.x1 = x1;
        b.x2 = x2;
        b.y1 = y1;
        b.y2 = y2;
      }
    }
  }
}
