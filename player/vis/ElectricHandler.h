// ElectricHandler ("vis-electric"): a beam that fades out within about 21 rows.
// Thread contract: feedback thread only.
#pragma once

#include "player/vis/BeamHandler.h"

class ElectricHandler : public BeamHandler {
 public:
  static constexpr int32_t kFade = 12;
  ElectricHandler(VisHost& host, intptr_t window, int width, int height);
  ~ElectricHandler() override;
};
