#include "player/vis/BarMeter.h"

#include <algorithm>

#include "player/vis/PixelVector.h"
#include "player/vis/VisColours.h"

BarMeter::BarMeter(VisSurface& surface, uint32_t count, int32_t barWidth, int32_t gap, uint32_t max)
    : surface_(surface), count_(count), barWidth_(barWidth), gap_(gap) {
  Bar initial{};
  initial.width = static_cast<uint32_t>(std::max(barWidth, 0));
  initial.max = max;
  bars_.assign(count, initial);
}

void BarMeter::Feed(uint32_t j, uint32_t v) {
  if (j >= count_) return;
  Bar& b = bars_[j];
  v = std::min(v, b.max);
  b.level = (b.level + v) / 2;
  if (b.level >= b.peak) {
    b.peak = b.level;
    b.hold = 0;
  } else if (b.hold < b.peak) {
    // Rests for 4 frames, then falls 1 row a frame for 4, 2 for 4, and so on.
    b.peak -= b.hold / 4;
    b.hold += 1;
  } else {
    b.peak = 0;
  }
}

void BarMeter::Fill(int x0, int x1, int y0, int y1, uint32_t colour) {
  // Rows at or above the top row are left alone, as Put would.
  y0 = std::max(y0, 0);
  y1 = std::min(y1, surface_.writableRows());
  x0 = std::max(x0, 0);
  x1 = std::min(x1, surface_.width());
  if (x1 <= x0) return;
  const size_t n = static_cast<size_t>(x1 - x0);
  for (int y = y0; y < y1; ++y) pixelvector::Fill(surface_.Row(y) + x0, n, colour);
}

void BarMeter::Render(const SkinColour& barColour, const SkinColour& peakColour) {
  surface_.Clear(0);
  const int64_t w = surface_.width();
  const int64_t h = surface_.height();
  for (uint32_t j = 0; j < count_; ++j) {
    const Bar& b = bars_[j];
    const int64_t x = int64_t{barWidth_ + gap_} * j;
    // A bar that does not fit the width is not drawn at all.
    if (x + 1 + b.width > w) continue;
    const int xi = static_cast<int>(x);
    const uint32_t bar = VisColourAt(barColour, xi, 0, surface_.width(), surface_.height());
    const uint32_t peak = VisColourAt(peakColour, xi, 0, surface_.width(), surface_.height());
    const int x0 = xi + 1;
    const int x1 = xi + 1 + static_cast<int>(b.width);
    if (b.level <= h) Fill(x0, x1, 0, static_cast<int>(b.level), bar);
    if (int64_t{b.peak} + b.peakThickness <= h)
      Fill(x0, x1, static_cast<int>(b.peak), static_cast<int>(b.peak + b.peakThickness), peak);
  }
}
