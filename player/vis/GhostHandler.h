// GhostHandler ("vis-ghost"): one trail row at the point, fading by the skin's ghost fade.
// Thread contract: feedback thread only.
#pragma once

#include "player/vis/TrailHandler.h"

class GhostHandler : public TrailHandler {
 public:
  GhostHandler(VisHost& host, intptr_t window, int width, int height);
  ~GhostHandler() override;
};
