#include "player/audio/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// The feedback term goes last, so each sample waits on one multiply and one
// add of the previous output rather than on the whole sum.
inline double Step(double x, double& x1, double& x2, double& y1, double& y2, double b0, double b1,
                   double b2, double a1, double a2) {
  const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

}  // namespace

void Equalizer::Skip(Band& b, const float* p, int n) const {
  // A skipped band keeps its history as if it passed the signal, so it can
  // start filtering later without a jump.
  if (n >= 2) {
    b.x2 = b.y2 = p[(n - 2) * channels_];
    b.x1 = b.y1 = p[(n - 1) * channels_];
  } else {
    b.x2 = b.y2 = b.x1;
    b.x1 = b.y1 = p[0];
  }
}

void Equalizer::SkipStereo(Band& l, Band& r, const double* p, int n) {
  if (n >= 2) {
    l.x2 = l.y2 = p[2 * (n - 2)];
    r.x2 = r.y2 = p[2 * (n - 2) + 1];
  } else {
    l.x2 = l.y2 = l.x1;
    r.x2 = r.y2 = r.x1;
  }
  l.x1 = l.y1 = p[2 * (n - 1)];
  r.x1 = r.y1 = p[2 * (n - 1) + 1];
}

void Equalizer::Filter(Band& b, float* p, int n) const {
  double x1 = b.x1, x2 = b.x2, y1 = b.y1, y2 = b.y2;
  for (int k = 0; k < n; ++k) {
    p[k * channels_] = static_cast<float>(Step(p[k * channels_], x1, x2, y1, y2, b.b0, b.b1, b.b2, b.a1, b.a2));
  }
  b.x1 = x1;
  b.x2 = x2;
  b.y1 = y1;
  b.y2 = y2;
}

namespace {

using Pair = double __attribute__((vector_size(16)));

// One band of both channels: coefficients and history as channel pairs.
struct PairBand {
  Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

}  // namespace

void Equalizer::FilterStereo(int first, double* p, int n) {
  // Both channels share one vector register, and two neighbouring bands run
  // as one cascade per sample, so their recursions overlap in the core. The
  // history stays in named locals: arrays here would go through memory and
  // lengthen every recursion step.
  PairBand u, v;
  auto load = [&](PairBand& d, const Band& l, const Band& r) {
    d = PairBand{{l.b0, r.b0}, {l.b1, r.b1}, {l.b2, r.b2}, {l.a1, r.a1}, {l.a2, r.a2},
                 {l.x1, r.x1}, {l.x2, r.x2}, {l.y1, r.y1}, {l.y2, r.y2}};
  };
  load(u, bands_[0][first], bands_[1][first]);
  load(v, bands_[0][first + 1], bands_[1][first + 1]);
  Pair ux1 = u.x1, ux2 = u.x2, uy1 = u.y1, uy2 = u.y2;
  Pair vx1 = v.x1, vx2 = v.x2, vy1 = v.y1, vy2 = v.y2;
  for (int k = 0; k < n; ++k) {
    Pair x;
    std::memcpy(&x, p + 2 * k, sizeof x);
    const Pair uy = (u.b0 * x + u.b1 * ux1 + u.b2 * ux2 - u.a2 * uy2) - u.a1 * uy1;
    ux2 = ux1;
    ux1 = x;
    uy2 = uy1;
    uy1 = uy;
    const Pair vy = (v.b0 * uy + v.b1 * vx1 + v.b2 * vx2 - v.a2 * vy2) - v.a1 * vy1;
    vx2 = vx1;
    vx1 = uy;
    vy2 = vy1;
    vy1 = vy;
    std::memcpy(p + 2 * k, &vy, sizeof vy);
  }
  auto store = [](Band& l, Band& r, Pair x1, Pair x2, Pair y1, Pair y2) {
    l.x1 = x1[0];
    l.x2 = x2[0];
    l.y1 = y1[0];
    l.y2 = y2[0];
    r.x1 = x1[1];
    r.x2 = x2[1];
    r.y1 = y1[1];
    r.y2 = y2[1];
  };
  store(bands_[0][first], bands_[1][first], ux1, ux2, uy1, uy2);
  store(bands_[0][first + 1], bands_[1][first + 1], vx1, vx2, vy1, vy2);
}

void Equalizer::Process(float* frames, int count) {
  for (int start = 0; start < count; start += kGlideBlockFrames) {
    Glide();
    const int n = std::min(kGlideBlockFrames, count - start);
    float* block = frames + static_cast<size_t>(start) * channels_;
    if (channels_ == 2) {
      // The cascade runs on doubles; the block is converted once each way.
      std::array<double, 2 * kGlideBlockFrames> work;
      for (int k = 0; k < 2 * n; ++k) work[k] = block[k];
      bool touched = false;
      for (int first = 0; first < kBands; first += kChunk) {
        bool any = false;
        for (int j = first; j < first + kChunk; ++j) {
          any |= bands_[0][j].currentDb != 0 || bands_[1][j].currentDb != 0;
        }
        if (any) {
          // A band at 0 dB inside the chunk runs as the identity filter it is then.
          FilterStereo(first, work.data(), n);
          touched = true;
        } else {
          for (int j = first; j < first + kChunk; ++j) {
            SkipStereo(bands_[0][j], bands_[1][j], work.data(), n);
          }
        }
      }
      if (touched) {
        for (int k = 0; k < 2 * n; ++k) block[k] = static_cast<float>(work[k]);
      }
      continue;
    }
    for (int i = 0; i < kBands; ++i) {
      Band& b = bands_[0][i];
      if (b.currentDb == 0) {
        Skip(b, block, n);
      } else {
        Filter(b, block, n);
      }
    }
  }
}
