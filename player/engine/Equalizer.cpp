#include "player/engine/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
// Gains move at most this far per sub-block while gliding to a new table:
// 0.5 dB per 32 frames takes a full 24 dB swing in about 35 ms at 44.1 kHz.
constexpr double kGlideDbPerBlock = 0.5;
constexpr int kGlideBlockFrames = 32;
constexpr int kSteadyRunFrames = 256;
// Bands in one pass of the wide-register cascade, and the steps from its
// first band's sample to its last's.
constexpr int kSkewBands = 6;
constexpr int kSkewDelay = kSkewBands - 1;
// Neighbouring centres are a third of an octave apart; the bandwidth matches.
const double kRatio = std::pow(Equalizer::kHighestCentreHz / Equalizer::kLowestCentreHz,
                               1.0 / (Equalizer::kBands - 1));
const double kQ = std::sqrt(kRatio) / (kRatio - 1.0);
// Centres above this fraction of the rate would fold at the Nyquist limit.
constexpr double kHighestCentreOfRate = 0.45;
}  // namespace

double Equalizer::CentreHz(int band) {
  return kLowestCentreHz * std::pow(kRatio, band);
}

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

bool Equalizer::Glide() {
  bool moving = false;
  for (int c = 0; c < channels_; ++c) {
    for (int i = 0; i < kBands; ++i) {
      Band& b = bands_[c][i];
      if (b.currentDb == b.targetDb) continue;
      const double delta =
          std::clamp(b.targetDb - b.currentDb, -kGlideDbPerBlock, kGlideDbPerBlock);
      b.currentDb =
          std::abs(b.targetDb - b.currentDb) <= kGlideDbPerBlock ? b.targetDb : b.currentDb + delta;
      Design(b, i);
      moving |= b.currentDb != b.targetDb;
    }
  }
  return moving;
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
    p[k * channels_] =
        static_cast<float>(Step(p[k * channels_], x1, x2, y1, y2, b.b0, b.b1, b.b2, b.a1, b.a2));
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

// One pair of neighbouring bands of both channels over `n` frames. Both
// channels share one vector register, and the two bands run as one cascade
// per sample, so their recursions overlap in the core. The history stays in
// named locals: arrays here would go through memory and lengthen every
// recursion step. Two samples per round let the history registers swap
// roles instead of being copied along. `step` is one sample of one band.
#define TUNEBOX_CASCADE_PAIR(step)                                \
  Pair ux1 = u.x1, ux2 = u.x2, uy1 = u.y1, uy2 = u.y2;            \
  Pair vx1 = v.x1, vx2 = v.x2, vy1 = v.y1, vy2 = v.y2;            \
  int k = 0;                                                      \
  for (; k + 1 < n; k += 2) {                                     \
    Pair xa, xb;                                                  \
    std::memcpy(&xa, p + 2 * k, sizeof xa);                       \
    std::memcpy(&xb, p + 2 * k + 2, sizeof xb);                   \
    /* First sample: its outputs land where the oldest history */ \
    /* was, so after both samples every register is in place. */  \
    uy2 = step(xa, ux1, ux2, uy1, uy2, u);                        \
    ux2 = xa;                                                     \
    vy2 = step(uy2, vx1, vx2, vy1, vy2, v);                       \
    vx2 = uy2;                                                    \
    uy1 = step(xb, ux2, ux1, uy2, uy1, u);                        \
    ux1 = xb;                                                     \
    vy1 = step(uy1, vx2, vx1, vy2, vy1, v);                       \
    vx1 = uy1;                                                    \
    std::memcpy(p + 2 * k, &vy2, sizeof vy2);                     \
    std::memcpy(p + 2 * k + 2, &vy1, sizeof vy1);                 \
  }                                                               \
  if (k < n) {                                                    \
    Pair x;                                                       \
    std::memcpy(&x, p + 2 * k, sizeof x);                         \
    const Pair uy = step(x, ux1, ux2, uy1, uy2, u);               \
    ux2 = ux1;                                                    \
    ux1 = x;                                                      \
    uy2 = uy1;                                                    \
    uy1 = uy;                                                     \
    const Pair vy = step(uy, vx1, vx2, vy1, vy2, v);              \
    vx2 = vx1;                                                    \
    vx1 = uy;                                                     \
    vy2 = vy1;                                                    \
    vy1 = vy;                                                     \
    std::memcpy(p + 2 * k, &vy, sizeof vy);                       \
  }                                                               \
  u.x1 = ux1;                                                     \
  u.x2 = ux2;                                                     \
  u.y1 = uy1;                                                     \
  u.y2 = uy2;                                                     \
  v.x1 = vx1;                                                     \
  v.x2 = vx2;                                                     \
  v.y1 = vy1;                                                     \
  v.y2 = vy2

// The feedback term goes last, so each sample waits on one multiply and one
// add of the previous output rather than on the whole sum.
inline Pair PlainStep(Pair x, Pair x1, Pair x2, Pair y1, Pair y2, const PairBand& c) {
  return (c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2) - c.a1 * y1;
}

void CascadePairPlain(PairBand& u, PairBand& v, double* p, int n) {
  TUNEBOX_CASCADE_PAIR(PlainStep);
}

#if defined(__x86_64__) || defined(__i386__)
// Fused multiply-adds: each sample then waits on a single fused step of the
// previous output, which halves the recursion's latency.
__attribute__((target("avx,fma"))) inline Pair FusedStep(Pair x, Pair x1, Pair x2, Pair y1, Pair y2,
                                                         const PairBand& c) {
  __m128d s = _mm_mul_pd(c.b0, x);
  s = _mm_fmadd_pd(c.b1, x1, s);
  s = _mm_fmadd_pd(c.b2, x2, s);
  s = _mm_fnmadd_pd(c.a2, y2, s);
  return _mm_fnmadd_pd(c.a1, y1, s);
}

__attribute__((target("avx,fma"))) void CascadePairFused(PairBand& u, PairBand& v, double* p,
                                                         int n) {
  TUNEBOX_CASCADE_PAIR(FusedStep);
}

bool HasFusedMultiplyAdd() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
}
const bool kFused = HasFusedMultiplyAdd();

// Six neighbouring bands of both channels in three 4-lane registers, each
// holding two bands, the second one sample behind the first: band k works
// on sample t - k at step t, so every band takes its input from what the
// band before it produced a step earlier, and the three registers' recursions
// run side by side. The input joins last in each band's sum, so a lane's
// wait on its neighbour is one fused step.
enum Field { kB0, kB1, kB2, kA1, kA2, kX1, kX2, kY1, kY2, kFields };
struct BandCopy {
  double v[2][kFields];  // per channel
};

struct SkewCoefficients {
  __m256d b0, b1, b2, a1, a2;
};
struct SkewHistory {
  __m256d x1, x2, y1, y2;
};

__attribute__((target("avx,fma"))) inline __m256d Gather(const BandCopy* g, int f) {
  return _mm256_setr_pd(g[0].v[0][f], g[0].v[1][f], g[1].v[0][f], g[1].v[1][f]);
}

__attribute__((target("avx,fma"))) inline void Scatter(BandCopy* g, int f, __m256d x) {
  alignas(32) double t[4];
  _mm256_store_pd(t, x);
  g[0].v[0][f] = t[0];
  g[0].v[1][f] = t[1];
  g[1].v[0][f] = t[2];
  g[1].v[1][f] = t[3];
}

__attribute__((target("avx,fma"))) inline __m256d SkewStep(__m256d x, const SkewHistory& h,
                                                           const SkewCoefficients& c) {
  __m256d s = _mm256_mul_pd(c.b1, h.x1);
  s = _mm256_fmadd_pd(c.b2, h.x2, s);
  s = _mm256_fnmadd_pd(c.a2, h.y2, s);
  s = _mm256_fnmadd_pd(c.a1, h.y1, s);
  return _mm256_fmadd_pd(c.b0, x, s);
}

// Lanes of bands `band` and `band + 1` that have a sample at step t.
__attribute__((target("avx,fma"))) inline __m256d LiveLanes(int band, int t, int n) {
  const long long lo = (t - band >= 0 && t - band < n) ? -1 : 0;
  const long long hi = (t - band - 1 >= 0 && t - band - 1 < n) ? -1 : 0;
  return _mm256_castsi256_pd(_mm256_setr_epi64x(lo, lo, hi, hi));
}

__attribute__((target("avx,fma"), always_inline)) inline void Advance(SkewHistory& h, __m256d x,
                                                                      __m256d y) {
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
}

__attribute__((target("avx,fma"), always_inline)) inline void AdvanceLive(SkewHistory& h, __m256d x,
                                                                          __m256d y, __m256d live) {
  h.x2 = _mm256_blendv_pd(h.x2, h.x1, live);
  h.x1 = _mm256_blendv_pd(h.x1, x, live);
  h.y2 = _mm256_blendv_pd(h.y2, h.y1, live);
  h.y1 = _mm256_blendv_pd(h.y1, y, live);
}

__attribute__((target("avx,fma"))) inline SkewHistory History(const BandCopy* g) {
  return SkewHistory{Gather(g, kX1), Gather(g, kX2), Gather(g, kY1), Gather(g, kY2)};
}

// A step at the edges of the run, where some bands have no sample yet or
// any more: those keep their history.
__attribute__((target("avx,fma"), always_inline)) inline void EdgeStep(
    SkewHistory& a, SkewHistory& b, SkewHistory& d, const SkewCoefficients& ca,
    const SkewCoefficients& cb, const SkewCoefficients& cd, double* p, int t, int n) {
  const __m128d in = t < n ? _mm_loadu_pd(p + 2 * t) : _mm_setzero_pd();
  const __m256d xa =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(in), _mm256_castpd256_pd128(a.y1), 1);
  const __m256d xb = _mm256_permute2f128_pd(a.y1, b.y1, 0x21);
  const __m256d xd = _mm256_permute2f128_pd(b.y1, d.y1, 0x21);
  const __m256d ya = SkewStep(xa, a, ca), yb = SkewStep(xb, b, cb), yd = SkewStep(xd, d, cd);
  AdvanceLive(a, xa, ya, LiveLanes(0, t, n));
  AdvanceLive(b, xb, yb, LiveLanes(2, t, n));
  AdvanceLive(d, xd, yd, LiveLanes(4, t, n));
  if (t >= kSkewDelay && t - kSkewDelay < n) {
    _mm_storeu_pd(p + 2 * (t - kSkewDelay), _mm256_extractf128_pd(yd, 1));
  }
}

__attribute__((target("avx,fma"))) void CascadeSkewedFused(BandCopy* g, double* p, int n) {
  SkewCoefficients c[3];
  SkewHistory a, b, d;
  for (int i = 0; i < 3; ++i) {
    c[i] = SkewCoefficients{Gather(g + 2 * i, kB0), Gather(g + 2 * i, kB1), Gather(g + 2 * i, kB2),
                            Gather(g + 2 * i, kA1), Gather(g + 2 * i, kA2)};
  }
  a = History(g);
  b = History(g + 2);
  d = History(g + 4);
  const SkewCoefficients ca = c[0], cb = c[1], cd = c[2];
  int t = 0;
  for (; t < kSkewDelay; ++t) EdgeStep(a, b, d, ca, cb, cd, p, t, n);
  for (; t < n; ++t) {
    const __m128d in = _mm_loadu_pd(p + 2 * t);
    const __m256d xa =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(in), _mm256_castpd256_pd128(a.y1), 1);
    const __m256d xb = _mm256_permute2f128_pd(a.y1, b.y1, 0x21);
    const __m256d xd = _mm256_permute2f128_pd(b.y1, d.y1, 0x21);
    const __m256d ya = SkewStep(xa, a, ca), yb = SkewStep(xb, b, cb), yd = SkewStep(xd, d, cd);
    Advance(a, xa, ya);
    Advance(b, xb, yb);
    Advance(d, xd, yd);
    _mm_storeu_pd(p + 2 * (t - kSkewDelay), _mm256_extractf128_pd(yd, 1));
  }
  for (; t < n + kSkewDelay; ++t) EdgeStep(a, b, d, ca, cb, cd, p, t, n);
  const SkewHistory* hs[3] = {&a, &b, &d};
  for (int i = 0; i < 3; ++i) {
    Scatter(g + 2 * i, kX1, hs[i]->x1);
    Scatter(g + 2 * i, kX2, hs[i]->x2);
    Scatter(g + 2 * i, kY1, hs[i]->y1);
    Scatter(g + 2 * i, kY2, hs[i]->y2);
  }
}
#endif

#undef TUNEBOX_CASCADE_PAIR

}  // namespace

void Equalizer::FilterStereo(int first, double* p, int n) {
  auto load = [](const Band& l, const Band& r) {
    return PairBand{{l.b0, r.b0}, {l.b1, r.b1}, {l.b2, r.b2}, {l.a1, r.a1}, {l.a2, r.a2},
                    {l.x1, r.x1}, {l.x2, r.x2}, {l.y1, r.y1}, {l.y2, r.y2}};
  };
  PairBand u = load(bands_[0][first], bands_[1][first]);
  PairBand v = load(bands_[0][first + 1], bands_[1][first + 1]);
#if defined(__x86_64__) || defined(__i386__)
  if (kFused && fused_) {
    CascadePairFused(u, v, p, n);
  } else {
    CascadePairPlain(u, v, p, n);
  }
#else
  CascadePairPlain(u, v, p, n);
#endif
  auto store = [](Band& l, Band& r, const PairBand& d) {
    l.x1 = d.x1[0];
    l.x2 = d.x2[0];
    l.y1 = d.y1[0];
    l.y2 = d.y2[0];
    r.x1 = d.x1[1];
    r.x2 = d.x2[1];
    r.y1 = d.y1[1];
    r.y2 = d.y2[1];
  };
  store(bands_[0][first], bands_[1][first], u);
  store(bands_[0][first + 1], bands_[1][first + 1], v);
}

void Equalizer::FilterSkewed(int first, double* p, int n) {
#if defined(__x86_64__) || defined(__i386__)
  BandCopy g[kSkewBands];
  for (int j = 0; j < kSkewBands; ++j) {
    for (int c = 0; c < 2; ++c) {
      const Band& b = bands_[c][first + j];
      g[j].v[c][kB0] = b.b0;
      g[j].v[c][kB1] = b.b1;
      g[j].v[c][kB2] = b.b2;
      g[j].v[c][kA1] = b.a1;
      g[j].v[c][kA2] = b.a2;
      g[j].v[c][kX1] = b.x1;
      g[j].v[c][kX2] = b.x2;
      g[j].v[c][kY1] = b.y1;
      g[j].v[c][kY2] = b.y2;
    }
  }
  CascadeSkewedFused(g, p, n);
  for (int j = 0; j < kSkewBands; ++j) {
    for (int c = 0; c < 2; ++c) {
      Band& b = bands_[c][first + j];
      b.x1 = g[j].v[c][kX1];
      b.x2 = g[j].v[c][kX2];
      b.y1 = g[j].v[c][kY1];
      b.y2 = g[j].v[c][kY2];
    }
  }
#else
  for (int j = 0; j < kSkewBands; j += kChunk) FilterStereo(first + j, p, n);
#endif
}

bool Equalizer::skewed() const {
#if defined(__x86_64__) || defined(__i386__)
  return kFused && fused_;
#else
  return false;
#endif
}

void Equalizer::Process(float* frames, int count) {
  for (int start = 0, n = 0; start < count; start += n) {
    // Once every gain has arrived the filters stay as they are: the rest of
    // the call runs in long stretches with the same result.
    const int run = Glide() ? kGlideBlockFrames : kSteadyRunFrames;
    n = std::min(run, count - start);
    float* block = frames + static_cast<size_t>(start) * channels_;
    if (channels_ == 2) {
      // The cascade runs on doubles; the block is converted once each way.
      std::array<double, 2 * kSteadyRunFrames> work;
      for (int k = 0; k < 2 * n; ++k) work[k] = block[k];
      bool touched = false;
      const bool skew = skewed();
      for (int first = 0, size = 0; first < kBands; first += size) {
        size = skew && first + kSkewBands <= kBands ? kSkewBands : kChunk;
        bool any = false;
        for (int j = first; j < first + size; ++j) {
          any |= bands_[0][j].currentDb != 0 || bands_[1][j].currentDb != 0;
        }
        if (any) {
          // A band at 0 dB inside the chunk runs as the identity filter it is then.
          if (size == kSkewBands) {
            FilterSkewed(first, work.data(), n);
          } else {
            FilterStereo(first, work.data(), n);
          }
          touched = true;
        } else {
          for (int j = first; j < first + size; ++j) {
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
