// TrailHandler: a trace whose columns keep a history that drifts away from
// the point by one row per snapshot and dims by the fade each time. The
// history holds the trail colour at the point; the surface shows the dot
// colour there. Base of GhostHandler and SmokeHandler.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/skin/SkinColour.h"
#include "player/vis/ColourRamp.h"
#include "player/vis/TraceHandler.h"
#include "player/vis/VisColours.h"

class TrailHandler : public TraceHandler {
 public:
  ~TrailHandler() override;

  void Plot(int x, int y) override;
  void PlotAll() override;

  int historyRows() const { return historyRows_; }
  // History element (x, r), 0x00RRGGBB; 0 outside the history.
  uint32_t History(int x, int r) const;

 protected:
  // band: rows marked on each side of the point (0 for one row, 1 for three);
  // the history has H + extraRows rows.
  // dot, trail and fade name the skin settings this trail draws with.
  TrailHandler(VisHost& host, intptr_t window, int width, int height, int band, int extraRows,
               SkinColour VisColours::*dot, SkinColour VisColours::*trail,
               int32_t VisColours::*fade);

 private:
  void SetHistory(int x, int r, uint32_t v);

  const int band_;
  const int historyRows_;
  const ColourRamp dot_;
  const ColourRamp trail_;
  const uint32_t fade_;  // 0 ... 255
  std::vector<uint32_t> history_;
  // Working rows of PlotAll: the next history, the colours per column, a
  // black row standing in for the rows beyond the history's ends, and a row
  // that takes what the unshown top row would get.
  std::vector<uint32_t> next_;
  std::vector<uint32_t> trails_;
  std::vector<uint32_t> dots_;
  std::vector<uint32_t> zeros_;
  std::vector<uint32_t> scratch_;
};
