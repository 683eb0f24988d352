// Shared fixtures of the visualization tests: a host with a synthetic skin, a
// window in memory, snapshots made by code, and a pixel check that writes the
// frame it got as a PNG when it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "player/engine/FeedbackModule.h"
#include "player/vis/VisBlitTargetMemory.h"
#include "player/vis/VisHost.h"
#include "player/vis/VisSurface.h"

namespace vistest {

// A skin whose visualization settings the test chooses.
class FakeHost : public VisHost {
 public:
  FakeHost(int width = 255, int height = 172);

  int VisWidth() override { return width; }
  int VisHeight() override { return height; }
  VisColours Colours() override { return colours; }
  std::shared_ptr<const Surface> VisMask() override;
  void SetVisClipRegion(std::shared_ptr<const Region> region) override;
  void InvalidateVisRect() override;
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) override;

  std::shared_ptr<const Region> ClipRegion();
  int Invalidations();
  // The window opened last (observed; the handler owns it).
  VisBlitTargetMemory* window();

  int width;
  int height;
  VisColours colours;
  std::shared_ptr<const Surface> mask;
  bool hasWindow = true;

 private:
  std::mutex mutex_;
  std::shared_ptr<const Region> clip_;
  int invalidations_ = 0;
  VisBlitTargetMemory* window_ = nullptr;
};

// Constant colour settings.
SkinColour Constant(uint32_t rgb);

// A snapshot of samples per channel, planar; keeps its samples alive.
struct Snapshot {
  std::vector<int8_t> samples;
  FeedbackEvent event{};
  Snapshot(const std::vector<int8_t>& left, const std::vector<int8_t>* right = nullptr);
  // Every sample of every channel the same.
  static Snapshot Flat(int8_t value, int n = 256, int channels = 2);
};

// The surface's pixels as a picture, top row first.
Surface ToPicture(const VisSurface& surface);
Surface ToPicture(const std::vector<uint32_t>& bottomUp, int width, int height);

// Compares the surface with want(x, y) for every pixel (y bottom-up). On a
// mismatch reports the first differing pixel and writes got and want as PNGs.
::testing::AssertionResult PixelsAre(const VisSurface& got,
                                     const std::function<uint32_t(int, int)>& want,
                                     const std::string& name);

}  // namespace vistest
