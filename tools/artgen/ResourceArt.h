// ResourceArt: the player's own pictures, written as 8-bit BMP files named
// after their resources: EXITU/D/F/X and RESETU/D/F/X (34 x 33), WEBYESU/D/F/X
// and WEBNOU/D/F/X (23 x 22), 226.bmp (the web-link warning, 526 x 268), and
// icon.bmp (the program icon, 64 x 64, pure green outside its shape).
// Thread contract: one owner thread.
#pragma once

#include <string>

#include "tools/artgen/TextPainter.h"

class ResourceArt {
 public:
  static Status Write(TextPainter& text, const std::string& dir);
  // Also writes PNG previews beside the BMPs when asked (for looking at them).
  static bool writePreviews;
};
