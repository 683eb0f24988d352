/*
 * Checks a requested size before allocating, so failures come back as a Result instead of an
 * exception, and copies pictures between the two row orders. Create is the checked way in;
 * WithRowOrder calls the private constructor directly because its size has already passed.
 */
#include "platform/Surface.h"

#include <algorithm>
#include <new>
#include <string>

Result<Surface> Surface::Create(int width, int height, RowOrder order, uint32_t fill) {
  if (width < 0 || height < 0) {
    return Fail("surface size " + std::to_string(width) + "x" + std::to_string(height) +
                " is negative");
  }
  if (width > kMaxSide || height > kMaxSide) {
    return Fail("surface size " + std::to_string(width) + "x" + std::to_string(height) +
                " exceeds the largest side " + std::to_string(kMaxSide));
  }
  // Both sides are at most kMaxSide, so the product cannot overflow size_t.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Sides within the limit can still fail here: 16384 x 16384 is 268435456 pixels, while 16384 x
  // 4096 is exactly the limit, 67108864, and passes.
  if (count > kMaxPixels) {
    return Fail("surface size " + std::to_string(width) + "x" + std::to_string(height) +
                " exceeds " + std::to_string(kMaxPixels) + " pixels");
  }
  std::vector<uint32_t> pixels;
  try {
    pixels.assign(count, fill);
  } catch (const std::bad_alloc&) {
    return Fail("no memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                " surface");
  }
  return Surface(width, height, order, std::move(pixels));
}

void Surface::Fill(uint32_t value) {
  std::fill(pixels_.begin(), pixels_.end(), value);
}

Surface Surface::WithRowOrder(RowOrder order) const {
  if (order == order_) return *this;
  Surface out(width_, height_, order, std::vector<uint32_t>(pixels_.size()));
  // Both sides count from the top, so the stored rows mirror: with height 3, stored row 0 lands in
  // stored row 2.
  for (int y = 0; y < height_; ++y) {
    std::copy_n(RowFromTop(y), width_, out.RowFromTop(y));
  }
  return out;
}
