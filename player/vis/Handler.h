// Handler: base of every visualization. It is the engine's opaque instance,
// owns the surface it draws on and the window it draws into.
// Thread contract: built, fed and destroyed on the engine's feedback thread
// (the canned handler is also drawn on the user-interface thread, under the
// guard of CurrentCanned).
#pragma once

#include <cstdint>
#include <memory>

#include "player/engine/FeedbackModule.h"
#include "player/vis/HandlerException.h"
#include "player/vis/VisColours.h"
#include "player/vis/VisHost.h"
#include "player/vis/VisSurface.h"

class Handler : public XA_FeedbackHandlerInstance {
 public:
  // Largest visualization side a handler accepts; a skin's area is far smaller.
  static constexpr int kMaxSide = 4096;

  virtual ~Handler();
  virtual void Update(const FeedbackEvent& event) = 0;

  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  VisSurface& surface() { return surface_; }
  const VisSurface& surface() const { return surface_; }
  intptr_t window() const { return window_; }

 protected:
  // Gets the window's drawing context from the host, then builds the surface.
  // Throws HandlerException for an empty or absurd size.
  Handler(VisHost& host, intptr_t window, int width, int height);

  VisSurface surface_;
  intptr_t window_;
  // The skin's colours as they were when this handler was built.
  VisColours colours_;
};
