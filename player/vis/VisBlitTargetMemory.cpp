/*
 * Emulates a window by flipping bottom-up blocks into a top-down buffer through the current clip.
 * One mutex covers clip, pixels and counter, so a reader never gets a half-copied frame.
 */
#include "player/vis/VisBlitTargetMemory.h"

#include <algorithm>

VisBlitTargetMemory::VisBlitTargetMemory(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      buffer_(static_cast<size_t>(width_) * height_, fill) {}

void VisBlitTargetMemory::SetClip(std::shared_ptr<const Region> clip) {
  std::lock_guard lock(mutex_);
  clip_ = std::move(clip);
}

void VisBlitTargetMemory::Blit(const uint32_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  std::lock_guard lock(mutex_);
  const int w = std::min(width, width_);
  const int h = std::min(height, height_);
  // Block row r (bottom-up) lands on window row height - 1 - r.
  for (int wy = 0; wy < h; ++wy) {
    // A block 100 rows high in a 60-row window fills rows 0 to 59 from block rows 99 to 40; its
    // bottom rows are cut off.
    const int by = height - 1 - wy;
    if (by < 0) continue;
    const uint32_t* src = pixels + static_cast<size_t>(by) * width;
    uint32_t* dst = buffer_.data() + static_cast<size_t>(wy) * width_;
    if (!clip_) {
      std::copy(src, src + w, dst);
      continue;
    }
    // The clip is banded: copy the runs of each band that cross this row.
    for (const Rect& r : clip_->Rects()) {
      // Bottom and right are exclusive: with w 100, a rectangle from 90 to 120 copies columns 90
      // to 99.
      if (wy < r.top || wy >= r.bottom) continue;
      const int x0 = std::max(r.left, 0);
      const int x1 = std::min(r.right, w);
      if (x1 > x0) std::copy(src + x0, src + x1, dst + x0);
    }
  }
  // Counts a block even if the clip let no pixel through, but not one rejected on entry.
  ++blitCount_;
}

std::vector<uint32_t> VisBlitTargetMemory::Frame() const {
  std::lock_guard lock(mutex_);
  return buffer_;
}

int VisBlitTargetMemory::BlitCount() const {
  std::lock_guard lock(mutex_);
  return blitCount_;
}
