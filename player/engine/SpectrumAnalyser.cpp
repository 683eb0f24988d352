/*
 * Turns a block of signed 8-bit samples into one byte of level per frequency bin. Feed checks the
 * count, has Prepare build the transform plan and window for that size, and stores the samples.
 * Compute windows them, transforms them, looks each bin's power up in a threshold table and
 * spreads the levels over the caller's buffer. Plan and window are reused until the count changes.
 */
#include "player/engine/SpectrumAnalyser.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>

namespace {

constexpr int kLevelCount = 255;  // levels 0 ... 254
// Bin power (squared magnitude / kPowerDivisor) thresholds rise geometrically
// from kLowestThreshold to kHighestThreshold, about 0.19 dB per level.
constexpr double kLowestThreshold = 277.0;
constexpr double kHighestThreshold = 16777215.0;
constexpr double kPowerDivisor = 8.0;

const std::array<double, kLevelCount>& Thresholds() {
  static const std::array<double, kLevelCount> table = [] {
    std::array<double, kLevelCount> t{};
    // The ratio is about 1.044, so the first threshold is about 289 and the last one comes out at
    // kHighestThreshold.
    const double ratio = std::pow(kHighestThreshold / kLowestThreshold, 1.0 / kLevelCount);
    for (int i = 0; i < kLevelCount; ++i) t[i] = kLowestThreshold * std::pow(ratio, i + 1);
    return t;
  }();
  return table;
}

uint8_t LevelOf(double power) {
  const auto& t = Thresholds();
  // Count of thresholds at or below the power: 0 below the first, 254 at most.
  const auto n = std::upper_bound(t.begin(), t.end(), power) - t.begin();
  // A power at or above the last threshold counts 255 and is capped to 254.
  return static_cast<uint8_t>(std::min<long>(n, kLevelCount - 1));
}

bool IsPowerOfTwoInRange(int n) {
  return n >= SpectrumAnalyser::kMinSamples && n <= SpectrumAnalyser::kMaxSamples &&
         (n & (n - 1)) == 0;
}

}  // namespace

std::unique_ptr<SpectrumAnalyser> SpectrumAnalyser::Create() {
  std::unique_ptr<SpectrumAnalyser> a(new (std::nothrow) SpectrumAnalyser());
  return a;
}

SpectrumAnalyser::~SpectrumAnalyser() {
  kiss_fftr_free(plan_);
}

bool SpectrumAnalyser::Prepare(int count) {
  // Feed has already checked the count, so the plan size here is even and at least 2.
  if (planCount_ == count) return true;
  kiss_fftr_cfg plan = kiss_fftr_alloc(count, 0, nullptr, nullptr);
  if (!plan) return false;
  // The old plan goes only after the new one exists, so a failed allocation leaves plan, window
  // and planCount_ still matching each other.
  kiss_fftr_free(plan_);
  plan_ = plan;
  planCount_ = count;
  window_.resize(count);
  for (int i = 0; i < count; ++i) {
    // Periodic Hann window.
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / count));
  }
  return true;
}

int32_t SpectrumAnalyser::Feed(const int8_t* samples, int count) {
  if (!samples || !IsPowerOfTwoInRange(count)) return kErrorBadCount;
  if (!Prepare(count)) return kErrorBadCount;
  samples_.assign(samples, samples + count);
  count_ = count;
  return 0;
}

void SpectrumAnalyser::Compute(uint8_t* out, int outCount) {
  if (!out || outCount <= 0) return;
  const int bins = count_ / 2;
  std::fill(out, out + outCount, uint8_t{0});
  // Before the first Feed there are no bins; then, or with too small a buffer, the caller gets the
  // zeros written above.
  if (bins == 0 || outCount < bins) return;

  std::vector<float> timed(count_);
  for (int i = 0; i < count_; ++i) timed[i] = samples_[i] * window_[i];
  // A real transform of count_ values yields count_ / 2 + 1 bins; the last one is computed but not
  // shown.
  std::vector<kiss_fft_cpx> freq(bins + 1);
  kiss_fftr(plan_, timed.data(), freq.data());

  std::vector<uint8_t> levels(bins, 0);
  // Starts at 1 so that the constant offset of the block in bin 0 stays at level 0.
  for (int k = 1; k < bins; ++k) {
    const double re = freq[k].r, im = freq[k].i;
    levels[k] = LevelOf((re * re + im * im) / kPowerDivisor);
  }
  // Stretch: each output byte takes the bin under it.
  for (int j = 0; j < outCount; ++j) {
    // With 512 bins and 1024 bytes, bytes 6 and 7 both take bin 3.
    out[j] = levels[static_cast<int64_t>(j) * bins / outCount];
  }
}
