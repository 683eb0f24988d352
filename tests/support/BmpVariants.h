// BmpVariants: writes the BMP variants that image editors produce besides the
// 24-bit and 8-bit layouts of platform/BmpFile, so tests can feed them to the
// readers: the 12-byte OS/2 core header, 16-bit 5-5-5, bit fields (16 and 32
// bits, any masks, after a 40-byte header or inside a V4 header), RLE8 and
// RLE4. A small independent writer: it shares no code with the reader.
// Thread contract: free of shared state; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Surface.h"
#include "tools/authoring/PalettedPicture.h"

class BmpVariants {
 public:
  // The bit fields of a direct-colour pixel.
  struct Masks {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t alpha = 0;
  };
  static constexpr Masks k555{0x7C00, 0x03E0, 0x001F, 0};
  static constexpr Masks k565{0xF800, 0x07E0, 0x001F, 0};

  // The picture as a reader must give it back from pixels with these masks:
  // each channel cut to its mask's bits and scaled back to 8 bits, rounding.
  static Surface Reduced(const Surface& picture, const Masks& masks);
  // A paletted picture's colours (0x00RRGGBB), top row first.
  static Surface Colours(const PalettedPicture& picture);

  // 16 bits a pixel, 5-5-5, no bit fields (BI_RGB).
  static std::vector<uint8_t> Rgb16(const Surface& picture);
  // BI_BITFIELDS with 16 or 32 bits a pixel. The masks follow a 40-byte
  // header, or with v4 sit inside a 108-byte BITMAPV4HEADER (with the alpha
  // mask); the alpha bits of each pixel are set.
  static std::vector<uint8_t> BitFields(const Surface& picture, int bitCount, const Masks& masks,
                                        bool v4 = false);
  // The OS/2 core header: 1, 4 or 8 bits with a full table of 3-byte entries.
  static std::vector<uint8_t> Core(const PalettedPicture& picture, int bitCount);
  // The OS/2 core header with 24-bit pixels.
  static std::vector<uint8_t> Core24(const Surface& picture);
  // Run-length encoded, 8 (RLE8) or 4 (RLE4) bits: runs of equal pixels,
  // absolute runs for the rest, an end of line after each row and an end of
  // bitmap.
  static std::vector<uint8_t> Rle(const PalettedPicture& picture, int bitCount);
  // A run-length file around data written by hand (for the escapes an
  // encoder seldom writes: deltas, early ends, runs past a line).
  static std::vector<uint8_t> RleFromData(int width, int height, int bitCount,
                                          const std::vector<uint32_t>& palette,
                                          const std::vector<uint8_t>& data);
};
