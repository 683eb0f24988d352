// PalettedPicture: a picture as palette indices, the form of stamp frames,
// button pictures and 8-bit background pictures before they are written.
// Palette entries are 0xAARRGGBB (opacity in the top byte; for stamps the colour
// is premultiplied by it). Indices run top row first, width per row.
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PalettedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;

  uint8_t IndexAt(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
  uint32_t ColourAt(int x, int y) const { return palette[IndexAt(x, y)]; }
};
