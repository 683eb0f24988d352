// SpectrumHandler ("vis-spectrum"): 64 frequency bars of channel 0.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "player/engine/SpectrumAnalyser.h"
#include "player/vis/BarMeter.h"
#include "player/vis/Handler.h"

class SpectrumHandler : public Handler {
 public:
  static constexpr uint32_t kBars = 64;
  static constexpr int32_t kBarWidth = 4;
  static constexpr int32_t kGap = 1;
  static constexpr uint32_t kMax = 128;
  static constexpr int kAnalysedSamples = 128;  // a 128-point transform
  // Analyser bytes (0 ... 254) are scaled by 20 / 25 to rows.
  static constexpr int kScaleNumerator = 20;
  static constexpr int kScaleDenominator = 25;

  // Throws HandlerException when the analyser cannot be had.
  SpectrumHandler(VisHost& host, intptr_t window, int width, int height);
  ~SpectrumHandler() override;

  void Update(const FeedbackEvent& event) override;

  const BarMeter& meter() const { return meter_; }

 private:
  std::unique_ptr<SpectrumAnalyser> analyser_;
  BarMeter meter_;
  uint8_t spectrum_[kBars] = {};
};
