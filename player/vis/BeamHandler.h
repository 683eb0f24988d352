// BeamHandler: a trace that draws a vertical beam through each plotted column,
// dimming by a fixed step per row away from the point. Base of
// ElectricHandler and AuroraHandler.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/skin/SkinColour.h"
#include "player/vis/ColourRamp.h"
#include "player/vis/TraceHandler.h"
#include "player/vis/VisColours.h"

class BeamHandler : public TraceHandler {
 public:
  ~BeamHandler() override;

  void Plot(int x, int y) override;
  void PlotAll() override;

 protected:
  // dot and beam name the skin settings this beam draws with.
  BeamHandler(VisHost& host, intptr_t window, int width, int height, SkinColour VisColours::*dot,
              SkinColour VisColours::*beam, int32_t fade);

 private:
  const ColourRamp dot_;
  const ColourRamp beam_;
  const uint32_t fade_;          // 0 ... 255
  std::vector<uint32_t> beams_;  // per column, for PlotAll
  std::vector<int16_t> yShort_;  // per column, its row, for PlotAll
};
