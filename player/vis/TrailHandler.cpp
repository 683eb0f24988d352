#include "player/vis/TrailHandler.h"

#include "player/vis/VisColours.h"

TrailHandler::TrailHandler(VisHost& host, intptr_t window, int width, int height, int band,
                           int extraRows, SkinColour VisColours::*dot,
                           SkinColour VisColours::*trail, int32_t VisColours::*fade)
    : TraceHandler(host, window, width, height),
      band_(band),
      historyRows_(height + extraRows),
      dot_(colours_.*dot),
      trail_(colours_.*trail),
      fade_(colours_.*fade),
      history_(static_cast<size_t>(width) * historyRows_, 0) {}

TrailHandler::~TrailHandler() = default;

uint32_t TrailHandler::History(int x, int r) const {
  const int w = surface_.width();
  if (x < 0 || x >= w || r < 0 || r >= historyRows_) return 0;
  return history_[static_cast<size_t>(r) * w + x];
}

void TrailHandler::SetHistory(int x, int r, uint32_t v) {
  const int w = surface_.width();
  if (x < 0 || x >= w || r < 0 || r >= historyRows_) return;
  history_[static_cast<size_t>(r) * w + x] = v;
}

void TrailHandler::Plot(int x, int y) {
  const int w = surface_.width();
  const int h = surface_.height();
  // Below the band the trail moves one row down; ascending, so each row takes
  // its upper neighbour's value from before this step.
  for (int r = 0; r <= y - 1 - band_; ++r) {
    const uint32_t v = Fade(History(x, r + 1), fade_);
    SetHistory(x, r, v);
    surface_.Put(x, r, v);
  }
  // Above the band it moves one row up; descending for the same reason.
  for (int r = h - 2; r >= y + band_; --r) {
    const uint32_t v = Fade(History(x, r), fade_);
    SetHistory(x, r + 1, v);
    surface_.Put(x, r + 1, v);
  }
  const uint32_t trail = VisColourAt(trail_, x, y, w, h);
  const uint32_t dot = VisColourAt(dot_, x, y, w, h);
  for (int r = y - band_; r <= y + band_; ++r) {
    SetHistory(x, r, trail);
    surface_.Put(x, r, dot);
  }
}
