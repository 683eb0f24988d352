#include "player/vis/VisBlitTargetSurface.h"

#include <algorithm>

VisBlitTargetSurface::VisBlitTargetSurface(Surface& picture, const Rect& place, Region shows)
    : picture_(picture), place_(place), shows_(std::move(shows)) {
  SetClip(nullptr);
}

void VisBlitTargetSurface::SetClip(std::shared_ptr<const Region> clip) {
  // The clip is in the window's client coordinates; the window itself cuts
  // off what lies beyond its rectangle, and the main window what lies beyond
  // its outline and its picture.
  area_ = Region(Rect{0, 0, place_.Width(), place_.Height()});
  if (clip) area_.Intersect(*clip);
  area_.Offset(place_.left, place_.top);
  area_.Intersect(shows_);
  area_.Intersect(Region(Rect{0, 0, picture_.width(), picture_.height()}));
}

void VisBlitTargetSurface::Blit(const uint32_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Block row r (bottom-up) lands on window row height - 1 - r; a block
  // smaller than the window leaves the rest as it was.
  const int right = place_.left + width, bottom = place_.top + height;
  for (const Rect& r : area_.Rects()) {
    const int x0 = r.left, x1 = std::min(r.right, right);
    if (x1 <= x0) continue;
    for (int y = r.top; y < std::min(r.bottom, bottom); ++y) {
      const int row = height - 1 - (y - place_.top);
      const uint32_t* src = pixels + static_cast<size_t>(row) * width + (x0 - place_.left);
      std::copy(src, src + (x1 - x0), picture_.RowFromTop(y) + x0);
    }
  }
  ++blitCount_;
}
