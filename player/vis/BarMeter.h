// BarMeter: a row of vertical bars with falling peak marks, drawn on a
// VisSurface (row 0 at the bottom). Shared by the spectrum and VU handlers.
// Thread contract: owned by its handler, feedback thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/skin/SkinColour.h"
#include "player/vis/VisSurface.h"

class BarMeter {
 public:
  static constexpr uint32_t kPeakThickness = 3;

  struct Bar {
    uint32_t width;
    uint32_t level = 0;
    uint32_t max;
    uint32_t hold = 0;
    uint32_t peak = 0;
    uint32_t peakThickness = kPeakThickness;
  };

  BarMeter(VisSurface& surface, uint32_t count, int32_t barWidth, int32_t gap, uint32_t max);

  // Smooths value v into bar j and moves its peak mark.
  void Feed(uint32_t j, uint32_t v);
  // Clears the surface to black and draws every bar that fits.
  void Render(const SkinColour& barColour, const SkinColour& peakColour);

  uint32_t count() const { return count_; }
  const Bar& bar(uint32_t j) const { return bars_[j]; }
  int32_t barWidth() const { return barWidth_; }
  int32_t gap() const { return gap_; }

 private:
  void Fill(int x0, int x1, int y0, int y1, uint32_t colour);

  VisSurface& surface_;
  uint32_t count_;
  std::vector<Bar> bars_;
  int32_t barWidth_;
  int32_t gap_;
};
