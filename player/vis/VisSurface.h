// VisSurface: the off-screen surface every visualization draws on. W x H
// pixels 0x00RRGGBB, pixel (x, y) at index y * W + x, rows bottom-up (row 0
// is the bottom row on screen). The top row is never written by Put, so it
// keeps what Clear left there.
// Thread contract: owned by its handler; used on the thread that draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Region.h"
#include "player/vis/VisBlitTarget.h"

class VisHost;

class VisSurface {
 public:
  static constexpr uint32_t kMaskKey = 0x00FF00;  // pure green lies outside the clip

  VisSurface() = default;
  VisSurface(const VisSurface&) = delete;
  VisSurface& operator=(const VisSurface&) = delete;

  // Allocates the pixels, takes over the window's drawing context (may be
  // null), rebuilds the skin's clip region from its mask and selects it into
  // the context, has the skin under the area repainted, and clears to 0.
  // Throws std::bad_alloc when the pixels cannot be had.
  void Create(VisHost& host, std::unique_ptr<VisBlitTarget> dc, int width, int height);

  void Clear(uint32_t colour);
  // Writes only when 0 <= x < W and 0 <= y < H - 1.
  void Put(int x, int y, uint32_t colour) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_ - 1)
      pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  }
  // The pixel, or 0 outside the surface.
  uint32_t Get(int x, int y) const {
    if (x >= 0 && x < width_ && y >= 0 && y < height_)
      return pixels_[static_cast<size_t>(y) * width_ + x];
    return 0;
  }
  // Copies all pixels to the window when there is a drawing context.
  void Blit();
  // As Blit, for a handler that draws every pixel of each frame anew: the
  // drawing context may take the pixels instead of copying them, and what
  // the surface holds afterwards is unspecified (the next frame's drawing
  // must cover it all). Every pixel's top byte must be zero.
  void HandOver();

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows a handler may write: 0 ... writableRows() - 1.
  int writableRows() const { return height_ > 0 ? height_ - 1 : 0; }
  uint32_t* pixels() { return pixels_.data(); }
  const uint32_t* pixels() const { return pixels_.data(); }
  // Row y, bottom-up; y must lie in 0 ... H - 1.
  uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const Region* clip() const { return clip_.get(); }

 private:
  std::vector<uint32_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<VisBlitTarget> dc_;
  // The region selected into dc_; held here so a skin that replaces its own
  // copy meanwhile cannot free it under us.
  std::shared_ptr<const Region> clip_;
};
