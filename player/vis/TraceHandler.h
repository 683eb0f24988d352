// TraceHandler: the waveform trace that the ghost, smoke, electric and aurora
// visualizations share: one point per column from channel 0, decorated by the
// derived class's Plot. The surface is never cleared between snapshots.
// Thread contract: feedback thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "player/vis/Handler.h"

class TraceHandler : public Handler {
 public:
  ~TraceHandler() override;

  void Update(const FeedbackEvent& event) override;
  // Decorates column x around its point in row y.
  virtual void Plot(int x, int y) = 0;
  // Plots every collected column. The columns are independent of each other,
  // so a derived class may visit the pixels in any order that gives what
  // Plot column by column would; the trail and beam kinds go row by row,
  // which keeps the memory walk sequential.
  virtual void PlotAll();

  // Each channel of v less d, floored at 0; a negative d is taken as 0.
  static uint32_t Fade(uint32_t v, int32_t d) { return FadeBy(v, ClampFade(d)); }
  // A skin's fade is a plain integer; a negative one would brighten past 255.
  static uint32_t ClampFade(int64_t d) {
    return static_cast<uint32_t>(d < 0 ? 0 : d > 255 ? 255 : d);
  }
  // Fade with a step already in 0 ... 255.
  static uint32_t FadeBy(uint32_t v, uint32_t k) {
    // Red and blue share one subtraction in 16-bit lanes, green takes
    // another; a lane's bit 8 survives exactly when it did not go below 0.
    const uint32_t rb = (v & 0x00FF00FFu) + 0x01000100u - (k << 16 | k);
    const uint32_t g = ((v >> 8) & 0xFFu) + 0x100u - k;
    const uint32_t keepRb = ((rb >> 8) & 0x00010001u) * 0xFFu;
    const uint32_t keepG = ((g >> 8) & 1u) * 0xFFu;
    return (rb & keepRb) | (g & keepG) << 8;
  }

 protected:
  TraceHandler(VisHost& host, intptr_t window, int width, int height);

  // The columns one snapshot plots, first ... end - 1, with their rows in
  // rows_[x]; end <= first when there are none.
  void CollectPoints(const FeedbackEvent& event);
  std::vector<int> rows_;
  int first_ = 0;
  int end_ = 0;
};
