/*
 * Turns a colour's three channel settings into one pixel, resolving each through EvalRamp by
 * position and side.
 */
#include "player/skin/SkinColour.h"

namespace {

// 64-bit arithmetic, so no coordinate a caller passes can overflow the product.
int Ramp(int64_t numerator, int side) {
  if (side <= 0) return 0;
  return static_cast<int>(numerator * kRampScale / side);
}

}  // namespace

int EvalRamp(int32_t setting, int x, int y, int w, int h) {
  switch (setting) {
    case RAMP_X:
      return Ramp(x, w);
    case RAMP_Y:
      return Ramp(y, h);
    case RAMP_X_DOWN:
      // With w = 100, x = 0 gives 255 and the last column, 99, gives 2.
      return Ramp(int64_t{w} - x, w);
    case RAMP_Y_DOWN:
      return Ramp(int64_t{h} - y, h);
    default:
      return setting;
  }
}

uint32_t EvalSkinColour(const SkinColour& colour, int x, int y, int w, int h) {
  // Without the mask, a value above 255 or below 0 would spill into neighbouring channels.
  const auto low8 = [](int value) { return static_cast<uint32_t>(value) & 0xFFu; };
  return low8(EvalRamp(colour.red, x, y, w, h)) << 16 |
         low8(EvalRamp(colour.green, x, y, w, h)) << 8 | low8(EvalRamp(colour.blue, x, y, w, h));
}
