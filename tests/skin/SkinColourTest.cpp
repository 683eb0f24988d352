#include <gtest/gtest.h>

#include "player/skin/SkinColour.h"

namespace {

struct RampCase {
  int32_t setting;
  int x, y, w, h;
  int expected;
};

TEST(EvalRamp, FollowsTheRampTable) {
  const RampCase cases[] = {
      // Constants pass through whole; only the pixel packing cuts them.
      {0, 5, 5, 10, 10, 0},
      {255, 5, 5, 10, 10, 255},
      {300, 0, 0, 1, 1, 300},
      {-5, 0, 0, 1, 1, -5},
      // RAMP_X: 0 at the first column, 255 * (w - 1) / w at the last.
      {RAMP_X, 0, 9, 255, 172, 0},
      {RAMP_X, 254, 0, 255, 172, 254},
      {RAMP_X, 1, 0, 3, 1, 85},
      {RAMP_X, 2, 0, 3, 1, 170},
      // RAMP_Y counts the row index the caller passes (row 0 at the bottom).
      {RAMP_Y, 7, 0, 255, 172, 0},
      {RAMP_Y, 0, 171, 255, 172, 253},
      {RAMP_Y, 0, 86, 255, 172, 127},
      // RAMP_X_DOWN: 255 at the first column, 255 / w at the last.
      {RAMP_X_DOWN, 0, 0, 255, 172, 255},
      {RAMP_X_DOWN, 254, 0, 255, 172, 1},
      {RAMP_X_DOWN, 9, 0, 10, 1, 25},
      // RAMP_Y_DOWN on 172 rows: 255 at row 0, 1 at row 171.
      {RAMP_Y_DOWN, 0, 0, 255, 172, 255},
      {RAMP_Y_DOWN, 0, 171, 255, 172, 1},
      // Points outside the surface follow the same formulas, truncating toward zero.
      {RAMP_X, -1, 0, 10, 1, -25},
      {RAMP_X_DOWN, 11, 0, 10, 1, -25},
      {RAMP_X, 20, 0, 10, 1, 510},
      // A ramp over no width or height has nothing to divide by.
      {RAMP_X, 0, 0, 0, 5, 0},
      {RAMP_Y, 0, 0, 5, 0, 0},
      {RAMP_X_DOWN, 3, 0, -4, 5, 0},
      {RAMP_Y_DOWN, 0, 3, 5, -1, 0},
      {7, 0, 0, 0, 0, 7},
      // Huge coordinates do not overflow.
      {RAMP_X, 2000000000, 0, 2000000000, 1, 255},
      {RAMP_Y_DOWN, 0, -2000000000, 1, 2000000000, 510},
  };
  for (const RampCase& c : cases) {
    EXPECT_EQ(EvalRamp(c.setting, c.x, c.y, c.w, c.h), c.expected)
        << "setting " << c.setting << " at " << c.x << "," << c.y << " of " << c.w << "x" << c.h;
  }
}

TEST(EvalSkinColour, PacksTheLowEightBitsAsRedGreenBlue) {
  struct Case {
    SkinColour colour;
    int x, y, w, h;
    uint32_t expected;
  };
  const Case cases[] = {
      {{0x12, 0x34, 0x56}, 0, 0, 1, 1, 0x00123456u},
      {{300, 0, 0}, 0, 0, 1, 1, 0x002C0000u},  // 300 - 256 = 44
      {{0, 256, 0}, 0, 0, 1, 1, 0x00000000u},
      {{0, 0, -5}, 0, 0, 1, 1, 0x000000FBu},
      {{RAMP_X, RAMP_Y, RAMP_Y_DOWN}, 5, 0, 10, 172, 0x007F00FFu},
      {{RAMP_X_DOWN, 128, RAMP_X}, 0, 0, 255, 172, 0x00FF8000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvalSkinColour(c.colour, c.x, c.y, c.w, c.h), c.expected)
        << c.colour.red << "," << c.colour.green << "," << c.colour.blue;
  }
}

}  // namespace
