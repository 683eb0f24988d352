// SmokeHandler ("vis-smoke"): a three-row band at the point, fading by the skin's smoke fade.
// Thread contract: feedback thread only.
#pragma once

#include "player/vis/TrailHandler.h"

class SmokeHandler : public TrailHandler {
 public:
  SmokeHandler(VisHost& host, intptr_t window, int width, int height);
  ~SmokeHandler() override;
};
