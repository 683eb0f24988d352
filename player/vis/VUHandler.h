// VUHandler ("vis-vu"): two level bars, left and right, of positive excursions.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>

#include "player/vis/BarMeter.h"
#include "player/vis/Handler.h"

class VUHandler : public Handler {
 public:
  static constexpr uint32_t kBars = 2;
  static constexpr uint32_t kMax = 128;
  static constexpr int kGapDivisor = 10;  // the gap is a tenth of the width

  VUHandler(VisHost& host, intptr_t window, int width, int height);
  ~VUHandler() override;

  void Update(const FeedbackEvent& event) override;

  const BarMeter& meter() const { return meter_; }

 private:
  BarMeter meter_;
};
