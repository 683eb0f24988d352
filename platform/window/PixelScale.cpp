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

// Four pixels at a time in the compiler's generic vectors (as the blit's
// copy does): each load becomes two stores of its pixels doubled.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

void DoubleRow(const uint32_t* src, int n, uint32_t* dst) {
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    Pixels4 v;
    std::memcpy(&v, src + x, sizeof v);
    const Pixels4 lo = __builtin_shufflevector(v, v, 0, 0, 1, 1);
    const Pixels4 hi = __builtin_shufflevector(v, v, 2, 2, 3, 3);
    std::memcpy(dst + 2 * x, &lo, sizeof lo);
    std::memcpy(dst + 2 * x + 4, &hi, sizeof hi);
  }
  for (; x < n; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
}

// One source row widened into a target row; 2, what nearly every screen of
// high density asks for, has its own loop.
void WidenRow(const uint32_t* src, int sourceWidth, int factor, uint32_t* dst, int targetWidth) {
  const int whole = std::min(sourceWidth, targetWidth / factor);
  if (factor == 2) {
    DoubleRow(src, whole, dst);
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
  ScaleAreaInto(source, Rect{0, 0, source.width(), source.height()}, factor, target, pitchBytes,
                targetWidth, targetHeight);
}

void PixelScale::ScaleAreaInto(const Surface& source, const Rect& area, int factor, void* target,
                               size_t pitchBytes, int targetWidth, int targetHeight) {
  if (factor < 1 || targetWidth <= 0 || targetHeight <= 0) return;
  const Rect a{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, source.width()),
               std::min(area.bottom, source.height())};
  if (a.Empty()) return;
  const int x0 = a.left * factor;
  if (x0 >= targetWidth) return;
  auto* base = static_cast<uint8_t*>(target);
  auto row = [&](int y) {
    return reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * pitchBytes) + x0;
  };
  const int width = std::min(targetWidth - x0, a.Width() * factor);
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = a.top; y < a.bottom; ++y) {
    const int top = y * factor;
    if (top >= targetHeight) break;
    uint32_t* first = row(top);
    const uint32_t* src = source.RowFromTop(y) + a.left;
    if (factor == 1)
      std::memcpy(first, src, rowBytes);
    else
      WidenRow(src, a.Width(), factor, first, width);
    // The block's other rows are the same row again.
    for (int k = 1; k < factor && top + k < targetHeight; ++k)
      std::memcpy(row(top + k), first, rowBytes);
  }
}
