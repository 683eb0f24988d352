// Surface: a 32-bit pixel array with an explicit row order.
// Pixels are 0x00RRGGBB (blue in the low byte, as in a 32-bit bitmap); the top
// byte is free for callers that carry opacity. Thread contract: a plain value;
// whoever owns it decides which thread touches it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Result.h"

enum class RowOrder {
  TopDown,   // stored row 0 is the top row of the picture
  BottomUp,  // stored row 0 is the bottom row (bitmaps, visualization surfaces)
};

class Surface {
 public:
  // Largest side and pixel count a surface accepts: far above any window or
  // picture the player shows, far below what would exhaust memory.
  static constexpr int kMaxSide = 16384;
  static constexpr size_t kMaxPixels = size_t{64} * 1024 * 1024;

  Surface() = default;

  // Fails on a negative or absurd size; a zero-sized surface is valid and empty.
  static Result<Surface> Create(int width, int height, RowOrder order = RowOrder::TopDown,
                                uint32_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  RowOrder rowOrder() const { return order_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  // Pixels per stored row; rows are packed, so pitch equals width.
  int pitch() const { return width_; }

  // Stored row index (memory order).
  uint32_t* Row(int stored) {
    assert(stored >= 0 && stored < height_);
    return pixels_.data() + static_cast<size_t>(stored) * width_;
  }
  const uint32_t* Row(int stored) const {
    assert(stored >= 0 && stored < height_);
    return pixels_.data() + static_cast<size_t>(stored) * width_;
  }

  // Row counted from the top of the picture, whatever the storage order.
  uint32_t* RowFromTop(int y) { return Row(order_ == RowOrder::TopDown ? y : height_ - 1 - y); }
  const uint32_t* RowFromTop(int y) const {
    return Row(order_ == RowOrder::TopDown ? y : height_ - 1 - y);
  }

  // Pixel at column x, row y from the top; out-of-range reads give 0.
  uint32_t PixelFromTop(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return RowFromTop(y)[x];
  }

  uint32_t* data() { return pixels_.data(); }
  const uint32_t* data() const { return pixels_.data(); }
  size_t pixelCount() const { return pixels_.size(); }

  void Fill(uint32_t value);

  // Same pixels, other storage order.
  Surface WithRowOrder(RowOrder order) const;

 private:
  Surface(int width, int height, RowOrder order, std::vector<uint32_t> pixels)
      : width_(width), height_(height), order_(order), pixels_(std::move(pixels)) {}

  int width_ = 0;
  int height_ = 0;
  RowOrder order_ = RowOrder::TopDown;
  std::vector<uint32_t> pixels_;
};
