// VisHost: what the visualizations need of the application around them: the
// skin model's visualization size, colour settings and mask, the place where
// the rebuilt clip region is kept, the repaint of the skin under the
// visualization area, and the drawing context of the visualization window.
// The application installs one with SetVisHost before feedback starts; tests
// install their own.
// Thread contract: every operation may be called from the feedback thread
// while the user-interface thread runs; implementations make that safe.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "player/vis/VisBlitTarget.h"
#include "player/vis/VisColours.h"

class VisHost {
 public:
  virtual ~VisHost() = default;

  // The skin model's visWidth and visHeight, read now.
  virtual int VisWidth() = 0;
  virtual int VisHeight() = 0;
  // The skin model's visualization colour settings, read now.
  virtual VisColours Colours() = 0;
  // The skin model's visMask; null when no skin is loaded. The caller may
  // keep it as long as it likes, whatever the skin does meanwhile.
  virtual std::shared_ptr<const Surface> VisMask() = 0;
  // Replaces the skin model's visClipRegion.
  virtual void SetVisClipRegion(std::shared_ptr<const Region> region) = 0;
  // Repaints, with background erasing, the skin under the visualization area.
  virtual void InvalidateVisRect() = 0;
  // The drawing context of the window named by the feedback environment, or
  // null when there is no such window (nothing is drawn then).
  virtual std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) = 0;
};

// The host the feedback module builds its handlers with; null until set.
void SetVisHost(VisHost* host);
VisHost* GetVisHost();
