// Fuzzes the BMP reader. A picture it accepts must survive a round trip
// through the 24-bit writer, and its key-colour region must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/BmpFile.h"
#include "player/skin/RegionFromBitmap.h"

namespace {
// Keeps each input fast: the region is built only for modest pictures.
constexpr size_t kRegionPixelLimit = size_t{1} << 16;

void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<Surface> read = ReadBmp(data, size);
  if (!read) return 0;
  const Surface& surface = read.value();
  Check(surface.width() > 0 && surface.height() > 0);
  Check(surface.pixelCount() == static_cast<size_t>(surface.width()) * surface.height());
  for (size_t i = 0; i < surface.pixelCount(); ++i) Check((surface.data()[i] >> 24) == 0);

  const std::vector<uint8_t> written = WriteBmp24(surface);
  Result<Surface> again = ReadBmp(written.data(), written.size());
  Check(again.ok());
  Check(again->width() == surface.width() && again->height() == surface.height());
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x)
      Check(again->PixelFromTop(x, y) == surface.PixelFromTop(x, y));

  if (surface.pixelCount() <= kRegionPixelLimit) {
    std::unique_ptr<Region> region = RegionFromBitmap(&surface, kSkinTransparentKey, true);
    Check(region != nullptr);
    if (!region->Empty()) {
      const Rect bounds = region->Bounds();
      Check(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= surface.width() &&
            bounds.bottom <= surface.height());
    }
    for (const Rect& r : region->Rects())
      Check(surface.PixelFromTop(r.left, r.top) != kSkinTransparentKey);
  }
  return 0;
}
