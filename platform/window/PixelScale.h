// PixelScale: the integer factor between a top-level window's own pixels
// (what the program draws and reads, the skin's pixels) and the screen's. A
// window at factor 2 shows each of its pixels as a 2 x 2 block, so a skin
// stays crisp on a screen of high density. Also where the factor comes from:
// the desktop's convention, GDK_SCALE, else the screen's density.
// Thread contract: plain functions on values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Region.h"
#include "platform/Surface.h"

class PixelScale {
 public:
  // The largest factor taken: a 480-pixel window is then 1920 pixels wide,
  // as wide as a screen gets for its density.
  static constexpr int kMaxFactor = 4;
  // The density at which the desktop's own toolkits double their pixels.
  static constexpr int kDoubleDpi = 192;

  // GDK_SCALE's value when it is a whole number of at least 1 (above
  // kMaxFactor it is kMaxFactor), else 2 for a screen of kDoubleDpi or more,
  // else 1. `gdkScale` null when unset, `dpi` 0 when the screen reports none.
  static int FromDesktop(const char* gdkScale, int dpi);
  // What Ctrl+D turns a factor into: 1 from 1 becomes 2, any other becomes 1.
  static int Toggled(int factor);

  // Every rectangle's corners times the factor: the same outline at the
  // screen's size. A canonical region stays canonical.
  static Region ScaleRegion(const Region& region, int factor);
  static Rect ScaleRect(const Rect& rect, int factor);
  // The screen's coordinate to the window's: rounds towards minus infinity,
  // so a point left of a window's origin stays left of it.
  static int Unscale(int screen, int factor);

  // Nearest-neighbour: each pixel of `source` (top-down rows) becomes a
  // factor x factor block of the 32-bit pixels at `target`, rows `pitchBytes`
  // apart; only what fits in targetWidth x targetHeight is written.
  static void ScaleInto(const Surface& source, int factor, void* target, size_t pitchBytes,
                        int targetWidth, int targetHeight);
  // The same for the pixels of `area` only (cut to the source), which land
  // at the area's place times the factor; the rest of the target stays.
  static void ScaleAreaInto(const Surface& source, const Rect& area, int factor, void* target,
                            size_t pitchBytes, int targetWidth, int targetHeight);
};
