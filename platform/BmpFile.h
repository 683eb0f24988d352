// BMP files: a bounded reader for the uncompressed Windows bitmap variants and
// writers for the two layouts the player produces (24-bit pictures and the
// 8-bit 1078-byte-header layout of button and background pictures).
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

// Decodes a BMP held in memory: 1-, 4- and 8-bit palettised, 24- and 32-bit
// direct colour (32-bit also as BI_BITFIELDS with the standard masks), with a
// 40-byte information header or one of its longer successors (52, 56, 108, 124
// bytes). Pixels come out as 0x00RRGGBB; the alpha byte of 32-bit files is
// dropped. The surface keeps the file's row order: BottomUp for a positive
// height, TopDown for a negative one; use RowFromTop to walk the picture.
// Palette indices past the colour table read as black.
Result<Surface> ReadBmp(const uint8_t* data, size_t size);

// Reads and decodes a BMP file; errors name the path.
Result<Surface> ReadBmpFile(const std::string& path);

// A 24-bit BMP of the surface: 54-byte header, rows bottom-up, each padded to
// a multiple of 4 bytes.
std::vector<uint8_t> WriteBmp24(const Surface& surface);

// An 8-bit BMP in the 1078-byte-header layout: file header, 40-byte information
// header, a 256-entry colour table (palette entries as given, 0x00RRGGBB, the
// rest zero), pixel data at byte 1078 bottom-up with rows padded to 4. `indices`
// holds width bytes per row, top row first. Returns an empty vector when the
// arguments do not fit together (a side <= 0 or above Surface::kMaxSide, more
// than 256 palette entries, indices not width * height long).
std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint32_t>& palette,
                               const std::vector<uint8_t>& indices);
