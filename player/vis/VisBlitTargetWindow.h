// VisBlitTargetWindow: the drawing context of the real visualization window,
// a BlitWindow of the window layer named by its handle. Frames land in the
// window's buffer under the layer's lock; the user-interface thread presents.
// Thread contract: SetClip and Blit from one thread at a time (the thread
// that draws the owning handler); the layer's copy itself is thread-safe.
#pragma once

#include <memory>

#include "platform/window/MessageQueue.h"
#include "player/vis/VisBlitTarget.h"

class VisBlitTargetWindow : public VisBlitTarget {
 public:
  explicit VisBlitTargetWindow(WindowHandle window) : window_(window) {}

  void SetClip(std::shared_ptr<const Region> clip) override { clip_ = std::move(clip); }
  void Blit(const uint32_t* pixels, int width, int height) override;
  // The window takes the buffer: no copy.
  void HandOver(std::vector<uint32_t>& pixels, int width, int height) override;

  WindowHandle window() const { return window_; }

 private:
  const WindowHandle window_;
  std::shared_ptr<const Region> clip_;
};
