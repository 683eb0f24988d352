// TraceHandler: the waveform trace that the ghost, smoke, electric and aurora
// visualizations share: one point per column from channel 0, decorated by the
// derived class's Plot. The surface is never cleared between snapshots.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>

#include "player/vis/Handler.h"

class TraceHandler : public Handler {
 public:
  ~TraceHandler() override;

  void Update(const FeedbackEvent& event) override;
  virtual void Plot(int x, int y) = 0;

  // Each channel of v less d, floored at 0; a negative d is taken as 0.
  static uint32_t Fade(uint32_t v, int32_t d);

 protected:
  TraceHandler(VisHost& host, intptr_t window, int width, int height);
};
