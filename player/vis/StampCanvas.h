// StampCanvas: the canned visualization's picture layer, W x H pixels in a
// background picture's own order 0x00BBGGRR (red in the low byte), rows
// bottom-up like the surface it belongs to.
// Thread contract: owned by its CannedHandler; user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/vis/VisSurface.h"

class CBackgroundImage;

class StampCanvas {
 public:
  static constexpr uint32_t kBlank = 0x333333;  // what the layer holds without a picture

  StampCanvas(VisSurface& surface, int width, int height);

  void Fill(uint32_t value);
  // Copies the part of the picture that overlaps the layer, the picture's
  // pixel (x, y) being element x + y * its own width; the rest of the layer
  // becomes blank. Nothing beyond the picture's pixels is read.
  void CopyPicture(const CBackgroundImage& picture);

  const uint32_t* layer() const { return layer_.data(); }
  // The same layer in the surface's order 0x00RRGGBB: a frame that shows the
  // picture as it is copies it, with nothing to swap each frame.
  const uint32_t* surfaceOrder() const { return surfaceOrder_.data(); }
  uint32_t At(int x, int y) const { return layer_[static_cast<size_t>(y) * width_ + x]; }
  VisSurface& surface() { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  VisSurface& surface_;
  void Swapped();

  std::vector<uint32_t> layer_;
  std::vector<uint32_t> surfaceOrder_;
  int width_;
  int height_;
};
