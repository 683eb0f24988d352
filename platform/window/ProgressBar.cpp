/*
 * Maps the position to a pixel width when asked, then paints that width as blocks; the setters
 * store values unclamped.
 */
#include "platform/window/ProgressBar.h"

#include <algorithm>

namespace {
constexpr int kBorder = 1;
constexpr int kBlockGap = 2;
}  // namespace

int ProgressBar::FilledWidth() const {
  const int inner = std::max(0, width() - 2 * kBorder);
  // An empty or reversed range shows no bar, and never reaches the clamp or the division.
  if (high_ <= low_) return 0;
  const long long p = std::clamp<long long>(pos_, low_, high_) - low_;
  return static_cast<int>(p * inner / (high_ - low_));
}

void ProgressBar::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  const uint32_t face = Canvas::FaceColour();
  canvas.FillRect(r, face);
  canvas.Draw3dRect(r, Canvas::Darker(face), Canvas::Lighter(face));
  const int filled = FilledWidth();
  const int blockHeight = std::max(1, r.Height() - 2 * (kBorder + 1));
  // At height 20 a block is 16 * 2 / 3 = 10 wide, starting at 2, 14, 26.
  const int block = std::max(2, blockHeight * 2 / 3);
  const Rect inner{kBorder + 1, kBorder + 1, kBorder + filled, r.bottom - kBorder - 1};
  for (int x = inner.left; x < inner.right; x += block + kBlockGap)
    canvas.FillRect(Rect{x, inner.top, std::min(x + block, inner.right), inner.bottom}, kBarColour);
}
