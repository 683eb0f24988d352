// AuroraHandler ("vis-aurora"): a beam that fades over the whole height.
// Thread contract: feedback thread only.
#pragma once

#include "player/vis/BeamHandler.h"

class AuroraHandler : public BeamHandler {
 public:
  static constexpr int32_t kFade = 2;
  AuroraHandler(VisHost& host, intptr_t window, int width, int height);
  ~AuroraHandler() override;
};
