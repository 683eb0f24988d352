/*
 * Keeps one picture layer in two byte orders; every change to layer_ here ends by rebuilding
 * surfaceOrder_ in full, so the two agree between calls.
 */
#include "player/vis/StampCanvas.h"

#include <algorithm>

#include "player/skin/CBackgroundImage.h"

StampCanvas::StampCanvas(VisSurface& surface, int width, int height)
    : surface_(surface),
      layer_(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), kBlank),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)) {
  Swapped();
}

void StampCanvas::Swapped() {
  surfaceOrder_.resize(layer_.size());
  for (size_t i = 0; i < layer_.size(); ++i) {
    const uint32_t p = layer_[i];
    // Swaps the outer colour bytes, keeps green and drops the top byte: 0x00112233 becomes
    // 0x00332211.
    surfaceOrder_[i] = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
  }
}

void StampCanvas::Fill(uint32_t value) {
  std::fill(layer_.begin(), layer_.end(), value);
  Swapped();
}

void StampCanvas::CopyPicture(const CBackgroundImage& picture) {
  const int pw = std::max(picture.width(), 0);
  const int ph = std::max(picture.height(), 0);
  // An empty picture has no pixels at all; a loaded one has width * height.
  const uint32_t* src = picture.pixels();
  const int w = src != nullptr ? std::min(pw, width_) : 0;
  const int h = src != nullptr ? std::min(ph, height_) : 0;
  // The copy below writes only the overlap, so stale pixels outside it must be blanked first.
  if (w < width_ || h < height_) Fill(kBlank);
  for (int y = 0; y < h; ++y) {
    // Source rows advance by the unclipped pw: with pw 300 and w 200, row 2 starts at element 600.
    const uint32_t* row = src + static_cast<size_t>(y) * pw;
    std::copy(row, row + w, layer_.data() + static_cast<size_t>(y) * width_);
  }
  // Needed even after Fill, whose rebuild preceded the row copies.
  Swapped();
}
