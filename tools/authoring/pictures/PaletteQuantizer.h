// PaletteQuantizer: turns true-colour pictures into palettes and indices.
// A picture with few enough colours keeps them exactly; others go through
// libimagequant. Every result is canonical: palette entries sorted and unique,
// so the same colours always give the same bytes (repacking an extracted mix
// reproduces it).
// Thread contract: plain functions; no shared state.
#pragma once

#include "platform/Result.h"
#include "platform/Surface.h"
#include "tools/authoring/PalettedPicture.h"

class PaletteQuantizer {
 public:
  // Quality bounds handed to libimagequant (0..100).
  static constexpr int kMinQuality = 60;
  static constexpr int kMaxQuality = 100;
  static constexpr float kDitherLevel = 0.5f;

  // A stamp frame from straight-alpha 0xAARRGGBB pixels: premultiplied palette,
  // entry 0 the transparent key (magenta, opacity 0) that every fully
  // transparent pixel uses; at most 256 entries.
  static Result<PalettedPicture> QuantizeStamp(const Surface& rgba);
  // An opaque picture (opacity ignored) with at most maxColours entries; the
  // palette's top byte is set to opacity, 255 or 0 as asked.
  static Result<PalettedPicture> QuantizeOpaque(const Surface& rgb, int maxColours,
                                                uint8_t opacity);

  // Premultiplied <-> straight alpha, exact inverses of each other for every
  // premultiplied colour (channel <= opacity).
  static uint32_t Premultiply(uint32_t argb);
  static uint32_t Unpremultiply(uint32_t premultiplied);
};
