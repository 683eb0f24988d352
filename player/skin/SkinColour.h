// SkinColour: a visualization colour as the skin gives it, three channel
// settings (red, green, blue), each a constant or a ramp code evaluated per
// pixel of the drawing surface.
// Thread contract: plain values and pure functions; safe on any thread.
#pragma once

#include <cstdint>

// Ramp codes of a channel setting; any other setting is a constant.
enum RampCode : int32_t {
  RAMP_X = -1,       // (x * 255) / w
  RAMP_Y = -2,       // (y * 255) / h
  RAMP_X_DOWN = -3,  // ((w - x) * 255) / w
  RAMP_Y_DOWN = -4,  // ((h - y) * 255) / h
};

// The full scale of a ramp.
inline constexpr int kRampScale = 255;

struct SkinColour {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  bool operator==(const SkinColour&) const = default;
};

// A channel setting at (x, y) of a w x h surface; y is the surface's row index
// as the caller counts it. Division truncates toward zero. A ramp over a side
// that is not positive gives 0 (a loaded skin never has one).
int EvalRamp(int32_t setting, int x, int y, int w, int h);

// The colour at (x, y) as a pixel 0x00RRGGBB; only the low 8 bits of each
// channel's value reach the pixel (a constant 300 gives 44).
uint32_t EvalSkinColour(const SkinColour& colour, int x, int y, int w, int h);
