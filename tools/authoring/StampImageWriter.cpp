/*
 * Serializes paletted pictures into byte records and wraps a sequence of them into a stamp
 * package. Encode makes one record per picture; BuildPackage takes such finished records, puts a
 * frame table in front and leaves the container layout to PackBuilder. Numbers are little-endian
 * throughout.
 */
#include "tools/authoring/StampImageWriter.h"

#include <cassert>

#include "tools/authoring/PackBuilder.h"

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Append32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> StampImageWriter::Encode(const PalettedPicture& picture, int frameX,
                                              int frameY) {
  const size_t n = picture.palette.size();
  assert(n >= 1 && n <= static_cast<size_t>(kMaxPalette));
  assert(picture.width > 0 && picture.height > 0 && picture.width <= 0xFFFF &&
         picture.height <= 0xFFFF);
  assert(picture.indices.size() == static_cast<size_t>(picture.width) * picture.height);
  const size_t stride = static_cast<size_t>(Stride(picture.width));
  // For a 5 by 3 picture with 4 colours the stride is 8, giving 16 + 32 + 24 = 72 bytes. The zero
  // fill also supplies the row padding and the palette bytes not set below.
  std::vector<uint8_t> out(kHeaderSize + kPaletteEntrySize * n + stride * picture.height, 0);
  Put16(out, 0, static_cast<uint16_t>(picture.width));
  Put16(out, 2, static_cast<uint16_t>(picture.height));
  // Only the low 16 bits are kept, so an offset of -1 is stored as 0xFFFF.
  Put16(out, 4, static_cast<uint16_t>(frameX));
  Put16(out, 6, static_cast<uint16_t>(frameY));
  Put16(out, 8, kHeaderWord8);
  Put16(out, 10, kHeaderWord10);
  Put16(out, 12, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = picture.palette[i];
    uint8_t* e = out.data() + kHeaderSize + kPaletteEntrySize * i;
    e[0] = static_cast<uint8_t>(c);        // blue
    e[1] = static_cast<uint8_t>(c >> 8);   // green
    e[2] = static_cast<uint8_t>(c >> 16);  // red
    e[4] = static_cast<uint8_t>(c >> 24);  // opacity
  }
  uint8_t* pixels = out.data() + kHeaderSize + kPaletteEntrySize * n;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t index = picture.IndexAt(x, y);
      assert(index < n);
      pixels[static_cast<size_t>(y) * stride + x] = index;
    }
  }
  return out;
}

std::vector<uint8_t> StampImageWriter::BuildPackage(const std::vector<std::vector<uint8_t>>& frames,
                                                    int startFrame, int xOffset, int yOffset) {
  PackBuilder pack;
  std::vector<uint8_t> table;
  // Without frames one record is still written, so the start frame and offsets are not lost.
  const size_t records = frames.empty() ? 1 : frames.size();
  for (size_t i = 0; i < records; ++i) {
    // The first record carries the start frame; each later one carries its own index.
    Append32(table, i == 0 ? startFrame : static_cast<int32_t>(i));
    Append32(table, kFrameRecordWord1);
    Append32(table, xOffset);
    Append32(table, yOffset);
  }
  // Added first so that the table is entry 0 and frame i becomes entry i + 1.
  pack.Add(std::move(table));
  for (const std::vector<uint8_t>& frame : frames) pack.Add(frame);
  return pack.Build();
}
