#include "player/skin/CBackgroundImage.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/BmpFile.h"
#include "platform/ByteCursor.h"
#include "platform/Surface.h"

namespace {

constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kColourTableOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;  // 54
constexpr size_t kColourEntryBytes = 4;

}  // namespace

CBackgroundImage::~CBackgroundImage() = default;

void CBackgroundImage::Clear() {
  pixels_.clear();
  pixels_.shrink_to_fit();
  width_ = 0;
  height_ = 0;
}

bool CBackgroundImage::LoadBmp(const uint8_t* bytes, size_t size) {
  return LoadBmp(bytes, size, Surface::kMaxPixels);
}

bool CBackgroundImage::LoadBmp(const uint8_t* bytes, size_t size, size_t maxPixels) {
  Clear();
  // Every field, the whole colour table and the fixed pixel start must be there.
  ByteCursor file(bytes, size);
  if (!file.Has(0, kBmpPalettedPixelOffset)) return false;
  const int32_t width = file.I32At(kWidthField);
  const int32_t rawHeight = file.I32At(kHeightField);
  if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min())
    return false;
  const int64_t height = rawHeight < 0 ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width > Surface::kMaxSide || height > Surface::kMaxSide ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) >
          std::min<uint64_t>(Surface::kMaxPixels, maxPixels)) {
    return false;
  }
  // One index byte per pixel, rows padded to a multiple of 4; the sides are
  // bounded above, so these products fit easily.
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const uint8_t* rowsStart =
      file.SpanAt(kBmpPalettedPixelOffset, stride * static_cast<size_t>(height));
  const uint8_t* table = file.SpanAt(kColourTableOffset, kColourEntryBytes * kBmpPaletteEntries);
  if (!rowsStart || !table) return false;

  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> pixels;
  try {
    pixels.resize(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint32_t value[kBmpPaletteEntries];
  for (int i = 0; i < kBmpPaletteEntries; ++i) {
    const uint8_t* e = table + kColourEntryBytes * i;
    value[i] = static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
  }
  const int rows = static_cast<int>(height);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src = rowsStart + static_cast<size_t>(r) * stride;
    uint32_t* dst = pixels.data() + static_cast<size_t>(r) * width;
    // Four table reads ahead of their stores: interleaving each read with a
    // store makes the processor wait on the possible overlap and halves speed.
    int c = 0;
    for (; c + 4 <= width; c += 4) {
      const uint32_t a = value[src[c]], b = value[src[c + 1]];
      const uint32_t d = value[src[c + 2]], e = value[src[c + 3]];
      dst[c] = a;
      dst[c + 1] = b;
      dst[c + 2] = d;
      dst[c + 3] = e;
    }
    for (; c < width; ++c) dst[c] = value[src[c]];
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = rows;
  return true;
}
