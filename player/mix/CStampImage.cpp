#include "player/mix/CStampImage.h"

#include <array>

#include "platform/ByteCursor.h"

namespace {

constexpr size_t kWidthAt = 0;
constexpr size_t kHeightAt = 2;
constexpr size_t kFrameXOffsetAt = 4;
constexpr size_t kFrameYOffsetAt = 6;
constexpr size_t kUnread8At = 8;
constexpr size_t kUnread10At = 10;
constexpr size_t kPaletteCountAt = 12;
constexpr size_t kUnread14At = 14;
// Palette entry: blue, green, red, (unused), opacity, three unused bytes.
constexpr size_t kBlueAt = 0;
constexpr size_t kGreenAt = 1;
constexpr size_t kRedAt = 2;
constexpr size_t kOpacityAt = 4;
constexpr int kColourTableSize = 256;

void Fail(std::string* error, const std::string& why) {
  if (error) *error = "stamp image: " + why;
}

}  // namespace

size_t CStampImage::DeclaredSize(int width, int height, int paletteCount) {
  return kHeaderSize + kPaletteEntrySize * static_cast<size_t>(paletteCount) +
         static_cast<size_t>(StrideFor(width)) * static_cast<size_t>(height);
}

bool CStampImage::Decode(const uint8_t* data, size_t size, std::string* error) {
  pixels.clear();
  width = height = stride = 0;
  advanceToggle = 1;
  paletteCount = 0;

  ByteCursor entry(data, size);
  if (!entry.Has(0, kHeaderSize)) {
    Fail(error, "entry of " + std::to_string(size) + " bytes is shorter than its header");
    return false;
  }
  const int w = entry.U16At(kWidthAt);
  const int h = entry.U16At(kHeightAt);
  const int n = entry.U16At(kPaletteCountAt);
  // A side of 0 is an empty frame: nothing to draw, but it keeps its place
  // (and its tick) in the sequence.
  if (w > kMaxSide || h > kMaxSide) {
    Fail(error, "size " + std::to_string(w) + " x " + std::to_string(h) + " refused");
    return false;
  }
  if (n > kMaxPaletteCount) {
    Fail(error, "palette of " + std::to_string(n) + " entries (at most 256)");
    return false;
  }
  const size_t declared = DeclaredSize(w, h, n);
  if (size < declared) {
    Fail(error, "entry of " + std::to_string(size) + " bytes is shorter than the " +
                    std::to_string(declared) + " its header declares");
    return false;
  }

  // The size check above makes both spans fit; taking them through the
  // cursor keeps every byte read below inside the entry.
  const int s = StrideFor(w);
  const size_t rowBytes = static_cast<size_t>(s);
  const size_t paletteBytes = kPaletteEntrySize * static_cast<size_t>(n);
  const uint8_t* palette = entry.SpanAt(kHeaderSize, paletteBytes);
  const uint8_t* rows = entry.SpanAt(kHeaderSize + paletteBytes, rowBytes * static_cast<size_t>(h));
  if (!palette || !rows) {
    Fail(error, "entry ends inside its palette or pixels");
    return false;
  }

  // Indices at or above the palette count are transparent black.
  std::array<uint32_t, kColourTableSize> table{};
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = palette + kPaletteEntrySize * static_cast<size_t>(i);
    table[static_cast<size_t>(i)] = static_cast<uint32_t>(e[kOpacityAt]) << 24 |
                                    static_cast<uint32_t>(e[kRedAt]) << 16 |
                                    static_cast<uint32_t>(e[kGreenAt]) << 8 | e[kBlueAt];
  }

  // The padding columns hold entry 0's colour; they are never drawn.
  pixels.assign(rowBytes * static_cast<size_t>(h), table[0]);
  // Stored rows run top to bottom; decoded rows bottom to top.
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = rows + rowBytes * static_cast<size_t>(h - 1 - r);
    uint32_t* dst = pixels.data() + rowBytes * static_cast<size_t>(r);
    for (int c = 0; c < w; ++c) dst[c] = table[src[c]];
  }

  width = w;
  height = h;
  stride = s;
  paletteCount = n;
  frameXOffset = entry.U16At(kFrameXOffsetAt);
  frameYOffset = entry.U16At(kFrameYOffsetAt);
  unread8 = entry.U16At(kUnread8At);
  unread10 = entry.U16At(kUnread10At);
  unread14 = entry.U16At(kUnread14At);
  return true;
}
