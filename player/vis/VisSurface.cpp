/*
 * Prepares a visualization's pixel buffer and clip region, then passes finished frames to the
 * window's drawing context; without a context, drawing still works but nothing is shown.
 */
#include "player/vis/VisSurface.h"

#include <algorithm>

#include "player/skin/RegionFromBitmap.h"
#include "player/vis/PixelVector.h"
#include "player/vis/VisHost.h"

void VisSurface::Create(VisHost& host, std::unique_ptr<VisBlitTarget> dc, int width, int height) {
  // A negative size counts as 0, leaving an empty surface where Put and Get reject every
  // coordinate and no frame is sent.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  dc_ = std::move(dc);

  // A missing mask leaves the area unshaped, as a region that failed to build does.
  std::shared_ptr<const Surface> mask = host.VisMask();
  std::unique_ptr<Region> region = RegionFromBitmap(mask.get(), kMaskKey, true);
  clip_ = std::shared_ptr<const Region>(std::move(region));
  host.SetVisClipRegion(clip_);
  if (dc_) dc_->SetClip(clip_);
  host.InvalidateVisRect();
  Clear(0);
}

void VisSurface::Clear(uint32_t colour) {
  pixelvector::Fill(pixels_.data(), pixels_.size(), colour);
}

void VisSurface::Blit() {
  if (dc_ && !pixels_.empty()) dc_->Blit(pixels_.data(), width_, height_);
}

void VisSurface::HandOver() {
  // The vector goes by reference so the target can swap in another buffer; pointers taken earlier
  // from pixels() or Row() may then be stale.
  if (dc_ && !pixels_.empty()) dc_->HandOver(pixels_, width_, height_);
}
