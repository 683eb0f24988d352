// VisBlitTargetMemory: the null twin of the visualization window, a window
// buffer in memory. Tests read back what reached the "screen"; benchmarks
// measure the copy. Thread contract: Blit and SetClip from any thread; Frame
// and BlitCount from any thread; all under one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/vis/VisBlitTarget.h"

class VisBlitTargetMemory : public VisBlitTarget {
 public:
  // The window's client area: width x height, rows top-down, initially fill.
  VisBlitTargetMemory(int width, int height, uint32_t fill = 0);

  void SetClip(std::shared_ptr<const Region> clip) override;
  void Blit(const uint32_t* pixels, int width, int height) override;

  // A copy of the window buffer, top row first.
  std::vector<uint32_t> Frame() const;
  int BlitCount() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  const int width_;
  const int height_;
  mutable std::mutex mutex_;
  std::vector<uint32_t> buffer_;
  std::shared_ptr<const Region> clip_;
  int blitCount_ = 0;
};
