// MemoryVisHost: a skin-less host for a visualization whose window is a
// buffer in memory of a fixed size (no mask, no colours of a skin); `window`
// observes the buffer the last OpenWindow made, so a test can count its blits.
// Header-only: its users link the visualizations (tb_vis), the light support
// library does not.
// Thread contract: the thread that drives the visualization.
#pragma once

#include <cstdint>
#include <memory>

#include "player/vis/VisBlitTargetMemory.h"
#include "player/vis/VisHost.h"

class MemoryVisHost : public VisHost {
 public:
  MemoryVisHost(int width, int height) : width_(width), height_(height) {}

  int VisWidth() override { return width_; }
  int VisHeight() override { return height_; }
  VisColours Colours() override { return {}; }
  std::shared_ptr<const Surface> VisMask() override { return nullptr; }
  void SetVisClipRegion(std::shared_ptr<const Region>) override {}
  void InvalidateVisRect() override {}
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t) override {
    auto target = std::make_unique<VisBlitTargetMemory>(width_, height_);
    window = target.get();
    return target;
  }

  VisBlitTargetMemory* window = nullptr;

 private:
  int width_;
  int height_;
};
