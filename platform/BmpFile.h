// BMP files: a bounded reader for the Windows and OS/2 bitmap variants that
// image editors write, and writers for the two layouts the player produces
// (24-bit pictures and the 8-bit 1078-byte-header layout of button and
// background pictures).
// Thread contract: free functions without shared state; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/Surface.h"

// File-format numbers, named after their fields.
inline constexpr size_t kBmpFileHeaderSize = 14;
inline constexpr uint32_t kBmpInfoHeaderSize = 40;       // BITMAPINFOHEADER
inline constexpr size_t kBmpPalettedPixelOffset = 1078;  // 14 + 40 + 256 * 4
inline constexpr int kBmpPaletteEntries = 256;
inline constexpr uint32_t kBmpPixelsPerMetre = 2835;  // 72 dpi, what most tools write

// Decodes a BMP held in memory. Headers: the 12-byte OS/2 core header (16-bit
// sides, 3-byte colour table entries, 1, 4, 8 or 24 bits), the 40-byte
// information header and its longer successors (52, 56, 108, 124 bytes).
// Pixels: 1-, 4- and 8-bit palettised, run-length encoded 8-bit (RLE8) and
// 4-bit (RLE4), 16-bit (5-5-5, or bit fields), 24-bit, and 32-bit (8-8-8, or
// bit fields). Bit fields may be any contiguous masks within the pixel; each
// channel is scaled to 8 bits, rounding (a 5-bit 31 is 255, 16 is 132); an
// empty mask reads 0 and the alpha mask or byte is dropped. Pixels come out as
// 0x00RRGGBB. The surface keeps the file's row order: BottomUp for a positive
// height, TopDown for a negative one (not allowed with run-length data); use
// RowFromTop to walk the picture. Palette indices past the colour table read
// as black. Run-length data is bounded by the picture: pixels it skips (delta,
// end of line, early end of bitmap) keep colour-table entry 0, pixels of a run
// past the end of a line are dropped, data that ends without an end-of-bitmap
// ends the picture there; a delta or absolute run cut off by the end of the
// file is refused.
Result<Surface> ReadBmp(const uint8_t* data, size_t size);

// Reads and decodes a BMP file; errors name the path.
Result<Surface> ReadBmpFile(const std::string& path);

// A 24-bit BMP of the surface: 54-byte header, rows bottom-up, each padded to
// a multiple of 4 bytes.
std::vector<uint8_t> WriteBmp24(const Surface& surface);

// The first 1078 bytes of an 8-bit BMP in the 1078-byte-header layout: file
// header, 40-byte information header (no compression) and a 256-entry colour
// table (palette entries as given, 0x00RRGGBB, the rest zero). The file size
// field counts pixelBytes after the header. Returns an empty vector when the
// fields do not fit (a side <= 0 or above Surface::kMaxSide, more pixels than
// Surface::kMaxPixels, more than 256 palette entries, a file size above 32
// bits): what it writes, ReadBmp reads.
struct Bmp8Header {
  int width = 0;
  int height = 0;  // positive: rows bottom-up
  std::vector<uint32_t> palette;
  uint64_t pixelBytes = 0;
  uint32_t imageSize = 0;  // the information header's image size; 0 is valid uncompressed
  uint32_t pixelsPerMetre = kBmpPixelsPerMetre;
};
std::vector<uint8_t> WriteBmp8Header(const Bmp8Header& header);

// An 8-bit BMP in the 1078-byte-header layout: file header, 40-byte information
// header, a 256-entry colour table (palette entries as given, 0x00RRGGBB, the
// rest zero), pixel data at byte 1078 bottom-up with rows padded to 4. `indices`
// holds width bytes per row, top row first. Returns an empty vector when the
// arguments do not fit together (a side <= 0 or above Surface::kMaxSide, more
// than 256 palette entries, indices not width * height long).
std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint32_t>& palette,
                               const std::vector<uint8_t>& indices);
