// SkinArt: draws a skin source folder (face, mask, the forty button pictures
// and the manifest) from a design: the default skin Marzet and the demo mix's
// own skin Sundown.
// Thread contract: one owner thread.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/TextPainter.h"

struct SkinDesign {
  struct Box {
    int left, top, right, bottom;
  };
  std::string title;
  int width = 0, height = 0;
  Sdf body;
  Rgba bodyTop, bodyBottom, rim, accent, visFrame;
  Rgba buttonTop, buttonBottom, label;
  Rgba hoverTop, hoverBottom, hoverLabel, glow;
  Rgba pressedTop, pressedBottom, pressedLabel;
  Box vis, volume, position, webLink;
  float visRadius = 12;
  std::array<Box, 10> buttons{};  // in OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE order
  std::string colourLines;        // dialog, bars, scope, ... lines of the manifest
  // Extra ornaments drawn on the face after the standard parts.
  std::function<void(ArtCanvas&, TextPainter&)> ornaments;
};

class SkinArt {
 public:
  static SkinDesign Marzet();
  static SkinDesign Sundown();
  // Writes the source folder.
  static Status Write(const SkinDesign& design, TextPainter& text, const std::string& dir);
  // A music note (head, stem, flag) with its head centred at (x, y).
  // A button's label and icon keep this many pixels from every edge of its
  // pictures: clear of the cap's rim and of the keyboard focus outline.
  static constexpr int kLabelMargin = 4;
  // Whether every button's label and icon fit so; fails naming the first
  // that does not.
  static Status LabelsFit(const SkinDesign& design, TextPainter& text);
  static void DrawNote(ArtCanvas& canvas, float x, float y, float size, const Rgba& colour);
  // A globe (circle with meridians), for web-link areas.
  static void DrawGlobe(ArtCanvas& canvas, float cx, float cy, float r, const Rgba& colour);
};
