#include "platform/window/PixelScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

int PixelScale::FromDesktop(const char* gdkScale, int dpi) {
  if (gdkScale && *gdkScale) {
    char* end = nullptr;
    const long asked = std::strtol(gdkScale, &end, 10);
    // GDK itself reads only whole factors; anything else is not a factor.
    if (*end == '\0' && asked >= 1) return static_cast<int>(std::min<long>(asked, kMaxFactor));
  }
  return dpi >= kDoubleDpi ? 2 : 1;
}

int PixelScale::Toggled(int factor) {
  return factor == 1 ? 2 : 1;
}

Rect PixelScale::ScaleRect(const Rect& r, int factor) {
  return Rect{r.left * factor, r.top * factor, r.right * factor, r.bottom * factor};
}

Region PixelScale::ScaleRegion(const Region& region, int factor) {
  if (factor == 1) return region;
  std::vector<Rect> rects;
  rects.reserve(region.Rects().size());
  for (const Rect& r : region.Rects()) rects.push_back(ScaleRect(r, factor));
  return Region::FromRects(rects);
}

int PixelScale::Unscale(int screen, int factor) {
  const int q = screen / factor;
  return (screen % factor != 0 && screen < 0) ? q - 1 : q;
}

namespace {

// One source row widened into a target row: the pair case unrolled, as 2 is
// what nearly every high-density screen asks for.
void WidenRow(const uint32_t* src, int sourceWidth, int factor, uint32_t* dst, int targetWidth) {
  const int whole = std::min(sourceWidth, targetWidth / factor);
  if (factor == 2) {
    for (int x = 0; x < whole; ++x) {
      const uint32_t v = src[x];
      dst[2 * x] = v;
      dst[2 * x + 1] = v;
    }
  } else {
    for (int x = 0; x < whole; ++x) std::fill_n(dst + x * factor, factor, src[x]);
  }
  // A target narrower than the scaled row ends inside a block.
  if (whole < sourceWidth) {
    for (int t = whole * factor; t < targetWidth; ++t) dst[t] = src[t / factor];
  }
}

}  // namespace

void PixelScale::ScaleInto(const Surface& source, int factor, void* target, size_t pitchBytes,
                           int targetWidth, int targetHeight) {
  if (source.empty() || factor < 1 || targetWidth <= 0 || targetHeight <= 0) return;
  auto* base = static_cast<uint8_t*>(target);
  auto row = [&](int y) {
    return reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitchBytes);
  };
  const int width = std::min(targetWidth, source.width() * factor);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < source.height(); ++y) {
    const int top = y * factor;
    if (top >= targetHeight) break;
    uint32_t* first = row(top);
    if (factor == 1)
      std::memcpy(first, source.RowFromTop(y), rowBytes);
    else
      WidenRow(source.RowFromTop(y), source.width(), factor, first, width);
    // The block's other rows are the same row again.
    for (int k = 1; k < factor && top + k < targetHeight; ++k)
      std::memcpy(row(top + k), first, rowBytes);
  }
}
