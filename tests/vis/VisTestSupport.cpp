/*
 * Supplies the visualization tests with an in-memory host, sample blocks and a picture comparison.
 * A test sets the host's public fields, lets the drawing code call the host, then reads back the
 * clip, the invalidation count and the opened window. One mutex guards those three results but not
 * the public settings, so these must be set before another thread uses the host.
 */
#include "tests/vis/VisTestSupport.h"

#include "tests/support/PictureCheck.h"

namespace vistest {

FakeHost::FakeHost(int w, int h) : width(w), height(h) {}

std::shared_ptr<const Surface> FakeHost::VisMask() {
  return mask;
}

void FakeHost::SetVisClipRegion(std::shared_ptr<const Region> region) {
  std::lock_guard lock(mutex_);
  clip_ = std::move(region);
}

void FakeHost::InvalidateVisRect() {
  std::lock_guard lock(mutex_);
  ++invalidations_;
}

std::unique_ptr<VisBlitTarget> FakeHost::OpenWindow(intptr_t) {
  if (!hasWindow) return nullptr;
  auto target = std::make_unique<VisBlitTargetMemory>(width, height, 0xDEADBE);
  // Only the address is kept, so window() may be dereferenced only while the caller keeps the
  // target alive. A call with hasWindow false has already returned and leaves the previous address
  // in place.
  std::lock_guard lock(mutex_);
  window_ = target.get();
  return target;
}

std::shared_ptr<const Region> FakeHost::ClipRegion() {
  std::lock_guard lock(mutex_);
  return clip_;
}

VisBlitTargetMemory* FakeHost::window() {
  std::lock_guard lock(mutex_);
  return window_;
}

int FakeHost::Invalidations() {
  std::lock_guard lock(mutex_);
  return invalidations_;
}

SkinColour Constant(uint32_t rgb) {
  SkinColour c{};
  c.red = static_cast<int32_t>(rgb >> 16 & 0xFF);
  c.green = static_cast<int32_t>(rgb >> 8 & 0xFF);
  c.blue = static_cast<int32_t>(rgb & 0xFF);
  return c;
}

Snapshot::Snapshot(const std::vector<int8_t>& left, const std::vector<int8_t>* right) {
  samples = left;
  if (right != nullptr) samples.insert(samples.end(), right->begin(), right->end());
  event.channels = right != nullptr ? 2 : 1;
  event.samplesPerChannel = static_cast<uint16_t>(left.size());
  // Set after the insert, which may move the buffer. The event only borrows this vector, so a
  // memberwise copy of a Snapshot would still point at the source's samples.
  event.samples = samples.data();
}

Snapshot Snapshot::Flat(int8_t value, int n, int channels) {
  std::vector<int8_t> block(static_cast<size_t>(n), value);
  return channels == 2 ? Snapshot(block, &block) : Snapshot(block);
}

Surface ToPicture(const std::vector<uint32_t>& bottomUp, int width, int height) {
  Result<Surface> made = Surface::Create(width, height, RowOrder::TopDown);
  Surface picture = made.take();
  // Row 0 of the input is the bottom line: with height 4 it goes to row 3 from the top.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.RowFromTop(height - 1 - y)[x] = bottomUp[static_cast<size_t>(y) * width + x];
  return picture;
}

Surface ToPicture(const VisSurface& surface) {
  std::vector<uint32_t> pixels(
      surface.pixels(), surface.pixels() + static_cast<size_t>(surface.width()) * surface.height());
  return ToPicture(pixels, surface.width(), surface.height());
}

::testing::AssertionResult PixelsAre(const VisSurface& got,
                                     const std::function<uint32_t(int, int)>& want,
                                     const std::string& name) {
  const int w = got.width();
  const int h = got.height();
  std::vector<uint32_t> expected(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) expected[static_cast<size_t>(y) * w + x] = want(x, y);
  return SamePixels(ToPicture(got), ToPicture(expected, w, h), name);
}

}  // namespace vistest
