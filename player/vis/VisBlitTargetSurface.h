// VisBlitTargetSurface: the visualization window drawn straight into a
// picture of the whole main window, as it shows on screen: a frame lands at
// the window's place, through the clip region selected last, and only where
// the main window itself shows (its outline). Pixels no frame reaches keep
// what the picture holds (the skin's face under the area).
// Thread contract: SetClip and Blit from the one thread that draws the owning
// handler; the picture belongs to the caller, who reads it between blits.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "player/vis/VisBlitTarget.h"

class VisBlitTargetSurface : public VisBlitTarget {
 public:
  // `place`: the visualization window's rectangle in the picture's (top-down)
  // coordinates; `shows`: the part of the picture the main window shows.
  VisBlitTargetSurface(Surface& picture, const Rect& place, Region shows);

  void SetClip(std::shared_ptr<const Region> clip) override;
  void Blit(const uint32_t* pixels, int width, int height) override;

  // Where blits reach now, in picture coordinates.
  const Region& area() const { return area_; }
  int blitCount() const { return blitCount_; }

 private:
  Surface& picture_;
  const Rect place_;
  const Region shows_;
  Region area_;
  int blitCount_ = 0;
};
