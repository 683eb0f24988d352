// SpectrumAnalyser: levels of the frequency bins of a block of signed 8-bit
// samples on a logarithmic scale (one step per about 0.19 dB of bin power,
// 0 ... 254, 0 for silence). Hann window, real transform through kissfft.
// Thread contract: one owner thread at a time (the visualization that made it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct kiss_fftr_state;

class SpectrumAnalyser {
 public:
  static std::unique_ptr<SpectrumAnalyser> Create();
  ~SpectrumAnalyser();

  // Takes `count` samples, a power of two from kMinSamples to kMaxSamples:
  // 0, or kErrorBadCount with the previous samples kept.
  int32_t Feed(const int8_t* samples, int count);
  // Writes outCount >= count / 2 bytes: byte 0 is 0, byte k the level of bin
  // k; for outCount > count / 2 the count / 2 levels are stretched over it.
  void Compute(uint8_t* out, int outCount);

  static constexpr int kMinSamples = 2;
  static constexpr int kMaxSamples = 1024;
  static constexpr int32_t kErrorBadCount = -102;

 private:
  SpectrumAnalyser() = default;
  bool Prepare(int count);

  int count_ = 0;
  std::vector<float> samples_;
  std::vector<float> window_;
  kiss_fftr_state* plan_ = nullptr;
  int planCount_ = 0;
};
