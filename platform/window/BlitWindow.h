// BlitWindow: a child static window whose pixels another thread may replace:
// the visualization area. A thread copies a W x H block of bottom-up 32-bit
// pixels (0x00RRGGBB) into it through a clip region; the copy lands in the
// window's own buffer under a lock and the user-interface thread paints and
// presents it on its next loop turn. Pixels never written show the parent's
// background (the skin). The window passes mouse input to its parent.
//
//   // user-interface thread
//   BlitWindow vis;  vis.CreateChild(&main, 1029, visRect, "", kStyleVisible);
//   engine.SetFeedbackWindow(vis.handle());
//   // feedback thread, any time, with the window's handle only
//   BlitToWindow(handle, surface.data(), w, h, &clip);  // false once it is gone
//
// A caller that draws each frame whole may hand its buffer over instead
// (HandOverToWindow) and get another one back: the window then paints
// straight from that frame, and no copy is made.
//
// Thread contract: the object belongs to the user-interface thread;
// BlitToWindow, HandOverToWindow and ClearBlitWindow may be called from any
// thread. From another
// thread they wake the loop; on the user-interface thread they do not, and the
// frame is painted at the end of the loop turn it came in (a timer's, a
// message's, an input event's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Region.h"
#include "platform/window/Window.h"

struct BlitTarget;

class BlitWindow : public Window {
 public:
  BlitWindow();
  ~BlitWindow() override;
  bool TakesMouse() const override { return false; }
  // Frames delivered so far (tests and benchmarks).
  uint64_t frames() const;

 protected:
  bool OnCreate() override;
  void OnDestroy() override;
  void OnPaint(Canvas& canvas) override;
  // The pixels written so far: the parent's background shows only where none was.
  const Region* OpaqueArea() override;

 private:
  std::shared_ptr<BlitTarget> target_;
  // The last answer, and the state of the buffer it was worked out from.
  Region answer_;
  uint64_t answerVersion_ = 0;
  Rect answerWithin_{0, 0, -1, -1};
  // The buffer's life OpaqueArea answered for: a clear or a new buffer since
  // means the answer covered pixels the paint no longer has.
  bool answered_ = false;
  uint64_t answeredLife_ = 0;
};

// Copies pixels (row 0 is the bottom row, `width` pixels a row) to the window's
// client origin; only pixels inside `clip` (client coordinates, null for all)
// and inside the window change. False when the handle is no live BlitWindow or
// the block is empty. Any thread.
bool BlitToWindow(WindowHandle window, const uint32_t* pixels, int width, int height,
                  const Region* clip);
// As BlitToWindow, but the window takes the block's buffer instead of a copy
// of it: `pixels` (at least width x height) is swapped for a buffer of
// width x height whose content is unspecified. For a caller that draws every
// pixel of each frame anew (the canned animation). Unlike a copy, the frame's
// top bytes are not dropped: the caller's pixels must be 0x00RRGGBB, as the
// window paints them into the back buffer as they are. Any thread.
bool HandOverToWindow(WindowHandle window, std::vector<uint32_t>& pixels, int width, int height,
                      const Region* clip);
// Forgets every pixel blitted so far (the parent's background shows again). Any thread.
bool ClearBlitWindow(WindowHandle window);

// Marks windows with fresh pixels for painting; the layer calls it each turn.
void CollectBlitUpdates();
