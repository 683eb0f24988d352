// CStampImage: one decoded frame of a stamp sequence, palettised colours
// turned into premultiplied 32-bit values with per-pixel opacity.
// Thread contract: decoded on the user-interface thread; afterwards read (and its
// advance toggle written) only by whoever draws it on that same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CStampImage {
 public:
  // Layout of a stamp-image entry (all integers little-endian).
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kPaletteEntrySize = 8;
  static constexpr int kMaxPaletteCount = 256;
  // Stamps are drawn on a 255 x 172 area; anything far bigger is a broken entry.
  static constexpr int kMaxSide = 4096;
  static constexpr int kRowAlignment = 4;

  CStampImage() = default;
  virtual ~CStampImage() = default;

  // Fills the image from one stamp-image entry. False when the entry is
  // refused (too short for what its header declares, a side above kMaxSide,
  // more than 256 palette entries); the image is then left empty and error
  // (when given) says why. Bytes past the declared size are ignored. A width
  // or height of 0 is a valid empty frame: no pixels, nothing to draw, but a
  // frame of its sequence all the same (it takes its ticks like any other).
  bool Decode(const uint8_t* data, size_t size, std::string* error = nullptr);

  // Bytes an entry with these header values must hold: 16 + 8n + stride * height.
  static size_t DeclaredSize(int width, int height, int paletteCount);
  static int StrideFor(int width) {
    return (width + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  }

  // Decoded colour of (row, column); row 0 is the picture's bottom row. The
  // caller keeps row in 0 .. height-1 and column in 0 .. stride-1.
  uint32_t At(int row, int column) const {
    return pixels[static_cast<size_t>(row) * static_cast<size_t>(stride) +
                  static_cast<size_t>(column)];
  }

  // Decoded colours, opacity << 24 | red << 16 | green << 8 | blue, stride per
  // row, rows bottom-up (the visualization surface's order). Columns
  // width .. stride-1 hold palette entry 0's colour.
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  int stride = 0;
  // 1 after decoding. Drawing flips it and advances the sequence only when it
  // was 1 (see CStampSeq::Advance), so a frame lasts one tick on a sequence's
  // first run and two ticks on every later run.
  int advanceToggle = 0;

  // Header words kept as stored; the player does not interpret them, the
  // authoring tool carries them through.
  int paletteCount = 0;
  uint16_t frameXOffset = 0;
  uint16_t frameYOffset = 0;
  uint16_t unread8 = 0;
  uint16_t unread10 = 0;
  uint16_t unread14 = 0;
};
