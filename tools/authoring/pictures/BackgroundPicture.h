// BackgroundPicture: a mix's background picture between a true-colour picture
// and the 8-bit BMP (1078-byte-header layout) the mix stores; decoding goes
// through the player's own CBackgroundImage, so the tool sees what it sees.
// Thread contract: plain functions; no shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/Surface.h"

class BackgroundPicture {
 public:
  // 0x00RRGGBB pixels to the BMP bytes (up to 256 colours, canonical palette).
  static Result<std::vector<uint8_t>> Encode(const Surface& picture);
  // The BMP bytes to a top-down 0x00RRGGBB picture.
  static Result<Surface> Decode(const std::vector<uint8_t>& bmp);
};
