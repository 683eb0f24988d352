// VisColours: the skin model's visualization colour settings, as a handler
// reads them when it is built (a skin change always builds a new handler, so
// a handler never needs to see them change).
// Thread contract: a plain value.
#pragma once

#include <cstdint>

#include "player/skin/SkinColour.h"

struct VisColours {
  SkinColour barColour{};
  SkinColour peakColour{};
  SkinColour scopeColour{};
  SkinColour ghostDotColour{};
  SkinColour ghostTrailColour{};
  int32_t ghostFade = 0;
  SkinColour smokeDotColour{};
  SkinColour smokeTrailColour{};
  int32_t smokeFade = 0;
  SkinColour electricDotColour{};
  SkinColour electricBeamColour{};
  SkinColour auroraDotColour{};
  SkinColour auroraBeamColour{};
};

// Colour c at (x, y) of a w x h surface, packed 0x00RRGGBB.
inline uint32_t VisColourAt(const SkinColour& c, int x, int y, int w, int h) {
  return EvalSkinColour(c, x, y, w, h);
}
