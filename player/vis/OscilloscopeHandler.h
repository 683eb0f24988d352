// OscilloscopeHandler ("vis-oscilloscope"): one dot per column from channel 0;
// each column remembers its last dot and erases it before drawing the next.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/vis/ColourRamp.h"
#include "player/vis/Handler.h"

class OscilloscopeHandler : public Handler {
 public:
  OscilloscopeHandler(VisHost& host, intptr_t window, int width, int height);
  ~OscilloscopeHandler() override;

  void Update(const FeedbackEvent& event) override;
  void Plot(int x, int y);

  const std::vector<int32_t>& lastRow() const { return lastRow_; }

 private:
  std::vector<int32_t> lastRow_;
  ColourRamp scope_;
};
