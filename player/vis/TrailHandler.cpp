#include "player/vis/TrailHandler.h"

#include <algorithm>

#include "player/vis/PixelVector.h"
#include "player/vis/VisColours.h"

TrailHandler::TrailHandler(VisHost& host, intptr_t window, int width, int height, int band,
                           int extraRows, SkinColour VisColours::*dot,
                           SkinColour VisColours::*trail, int32_t VisColours::*fade)
    : TraceHandler(host, window, width, height),
      band_(band),
      historyRows_(height + extraRows),
      dot_(colours_.*dot),
      trail_(colours_.*trail),
      fade_(ClampFade(colours_.*fade)),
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
    const uint32_t v = FadeBy(History(x, r + 1), fade_);
    SetHistory(x, r, v);
    surface_.Put(x, r, v);
  }
  // Above the band it moves one row up; descending for the same reason.
  for (int r = h - 2; r >= y + band_; --r) {
    const uint32_t v = FadeBy(History(x, r), fade_);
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

void TrailHandler::PlotAll() {
  if (end_ <= first_) return;
  // Locals, so the pixel stores cannot be taken to change them.
  const int w = surface_.width();
  const int h = surface_.height();
  const int writable = surface_.writableRows();
  const int first = first_;
  const int end = end_;
  const int band = band_;
  const uint32_t fade = fade_;
  const int* rows = rows_.data();
  int lowest = h;
  int highest = -1;
  for (int x = first; x < end; ++x) {
    lowest = std::min(lowest, rows[x]);
    highest = std::max(highest, rows[x]);
  }
  uint32_t* hist = history_.data();
  uint32_t* surf = surface_.pixels();
  namespace pv = pixelvector;
  const pv::Pixels4 steps = pv::Steps(pv::Pixels4{} + fade);
  // Moves row `from` (faded) into row `to` and, unless null, onto `shown`,
  // in the columns where moves(x) holds. Four columns at a time, the rest one
  // by one.
  auto shift = [&](const uint32_t* from, uint32_t* to, uint32_t* shown, auto movesLanes,
                   auto moves) {
    int x = first;
    for (; x + pv::kLanes <= end; x += pv::kLanes) {
      const pv::Ints4 m = movesLanes(pv::LoadInts(rows + x));
      const pv::Pixels4 v = pv::FadeBy(pv::Load(from + x), steps);
      pv::Store(to + x, pv::Select(m, v, pv::Load(to + x)));
      if (shown != nullptr) pv::Store(shown + x, pv::Select(m, v, pv::Load(shown + x)));
    }
    for (; x < end; ++x) {
      if (!moves(rows[x])) continue;
      const uint32_t v = FadeBy(from[x], fade);
      to[x] = v;
      if (shown != nullptr) shown[x] = v;
    }
  };
  // Downward shift, ascending: row r takes row r + 1 as it was before.
  for (int r = 0; r < highest - band; ++r) {
    uint32_t* to = hist + static_cast<size_t>(r) * w;
    shift(to + w, to, surf + static_cast<size_t>(r) * w,
          [&](pv::Ints4 y) { return r < y - band; }, [&](int y) { return r < y - band; });
  }
  // Upward shift, descending: row r + 1 takes row r as it was before.
  for (int r = h - 2; r >= std::max(lowest + band, 0); --r) {
    const uint32_t* from = hist + static_cast<size_t>(r) * w;
    uint32_t* shown = r + 1 < writable ? surf + static_cast<size_t>(r + 1) * w : nullptr;
    shift(from, hist + static_cast<size_t>(r + 1) * w, shown,
          [&](pv::Ints4 y) { return r >= y + band; }, [&](int y) { return r >= y + band; });
  }
  // The band at the point.
  for (int x = first; x < end; ++x) {
    const int y = rows[x];
    const uint32_t trail = VisColourAt(trail_, x, y, w, h);
    const uint32_t dot = VisColourAt(dot_, x, y, w, h);
    for (int r = y - band; r <= y + band; ++r) {
      SetHistory(x, r, trail);
      surface_.Put(x, r, dot);
    }
  }
}
