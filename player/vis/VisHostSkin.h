// VisHostSkin: the application's VisHost, reading the skin model CSkin and
// drawing into the window layer's BlitWindow whose handle the feedback
// environment names. The shell makes one beside its skin and installs it:
//
//   static VisHostSkin visHost(app.skin);   // lives as long as the engine
//   SetVisHost(&visHost);                   // before StartFeedback
//
// Thread contract: every operation may run on the feedback thread while the
// user-interface thread loads a skin; it reads and writes the skin only
// through the skin's thread-shared fields.
#pragma once

#include <atomic>

#include "platform/window/MessageQueue.h"
#include "player/skin/CSkin.h"
#include "player/vis/VisHost.h"

class VisHostSkin : public VisHost {
 public:
  explicit VisHostSkin(CSkin& skin) : skin_(skin) {}

  int VisWidth() override { return skin_.visWidth.load(); }
  int VisHeight() override { return skin_.visHeight.load(); }
  VisColours Colours() override;
  std::shared_ptr<const Surface> VisMask() override { return skin_.visMask.load(); }
  void SetVisClipRegion(std::shared_ptr<const Region> region) override;
  // Forgets the visualization window's pixels, so the skin under the area is
  // painted again on the next presentation.
  void InvalidateVisRect() override;
  // The BlitWindow behind the handle; null for 0 or a handle out of range.
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) override;

 private:
  CSkin& skin_;
  std::atomic<WindowHandle> lastWindow_{kNoWindow};
};
