// StampImageWriter: writes the palette-indexed picture record shared by stamp
// frames and skin button pictures (16-byte header, 8-byte palette entries,
// rows of width rounded up to 4 bytes, top row first), and the stamp package
// around a sequence of such frames.
// Thread contract: plain functions on values; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/authoring/PalettedPicture.h"

class StampImageWriter {
 public:
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kPaletteEntrySize = 8;
  static constexpr int kMaxPalette = 256;
  // What the writers of the format put into the two header words nobody reads.
  static constexpr uint16_t kHeaderWord8 = 4;
  static constexpr uint16_t kHeaderWord10 = 0;
  // The second word of every frame-table record.
  static constexpr int32_t kFrameRecordWord1 = 1;
  // The transparent key of stamp palettes: magenta with opacity 0.
  static constexpr uint32_t kTransparentKey = 0x00FF00FFu;

  static int Stride(int width) { return (width + 3) & ~3; }

  // One record. The picture must have 1..256 palette entries and every index
  // inside the palette (asserted). The frame offsets are copied into the header.
  static std::vector<uint8_t> Encode(const PalettedPicture& picture, int frameX = 0,
                                     int frameY = 0);

  // A stamp package: the frame table (one record a frame, each carrying the
  // sequence's offsets) then the frames' records, one entry each.
  static std::vector<uint8_t> BuildPackage(const std::vector<std::vector<uint8_t>>& frames,
                                           int startFrame, int xOffset, int yOffset);
};
