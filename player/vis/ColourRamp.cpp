#include "player/vis/ColourRamp.h"

#include <algorithm>

namespace {

bool RampsOverY(int32_t setting) {
  return setting == RAMP_Y || setting == RAMP_Y_DOWN;
}

// The colour with the channels that do (or do not) ramp over y set to 0.
SkinColour Part(const SkinColour& c, bool overY) {
  auto keep = [overY](int32_t s) { return RampsOverY(s) == overY ? s : 0; };
  return SkinColour{keep(c.red), keep(c.green), keep(c.blue)};
}

}  // namespace

ColourRamp::ColourRamp(const SkinColour& colour, int width, int height)
    : colour_(colour), width_(width), height_(height) {
  const SkinColour byX = Part(colour, false);
  const SkinColour byY = Part(colour, true);
  columns_.resize(static_cast<size_t>(std::max(width, 0)));
  rows_.resize(static_cast<size_t>(std::max(height, 0)));
  // A channel that does not depend on a coordinate evaluates to the same value
  // at any of it, so 0 stands in for the other coordinate.
  for (int x = 0; x < width; ++x)
    columns_[static_cast<size_t>(x)] = EvalSkinColour(byX, x, 0, width, height);
  for (int y = 0; y < height; ++y)
    rows_[static_cast<size_t>(y)] = EvalSkinColour(byY, 0, y, width, height);
}
