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
      dot_(colours_.*dot, width, height),
      trail_(colours_.*trail, width, height),
      fade_(ClampFade(colours_.*fade)),
      history_(static_cast<size_t>(width) * historyRows_, 0),
      next_(history_.size(), 0),
      trails_(static_cast<size_t>(width), 0),
      dots_(static_cast<size_t>(width), 0),
      zeros_(static_cast<size_t>(width), 0),
      scratch_(static_cast<size_t>(width), 0) {}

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
  const uint32_t trail = trail_.At(x, y);
  const uint32_t dot = dot_.At(x, y);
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
  const int historyRows = historyRows_;
  const int first = first_;
  const int end = end_;
  const int band = band_;
  const uint32_t fade = fade_;
  const int* rows = rows_.data();
  uint32_t* trails = trails_.data();
  uint32_t* dots = dots_.data();
  for (int x = first; x < end; ++x) {
    trails[x] = trail_.At(x, rows[x]);
    dots[x] = dot_.At(x, rows[x]);
  }
  const uint32_t* old = history_.data();
  uint32_t* next = next_.data();
  uint32_t* surf = surface_.pixels();
  const uint32_t* zeros = zeros_.data();
  auto row = [w](auto* base, int r) { return base + static_cast<size_t>(r) * w; };

  // Columns the snapshot does not reach keep their history.
  if (first > 0 || end < w) {
    for (int r = 0; r < historyRows; ++r) {
      std::copy(row(old, r), row(old, r) + first, row(next, r));
      std::copy(row(old, r) + end, row(old, r) + w, row(next, r) + end);
    }
  }

  // Below its band a column takes the faded row above it, above the band the
  // faded row below, inside the band the trail colour: all from the history
  // as it was, which is what shifting down in ascending and up in descending
  // order leaves. The surface shows the new history, and the dot in the band.
  namespace pv = pixelvector;
  const pv::Pixels4 steps = pv::Steps(pv::Pixels4{} + fade);
  uint32_t* unseen = scratch_.data();
  for (int r = 0; r < h; ++r) {
    const uint32_t* upper = r + 1 < historyRows ? row(old, r + 1) : zeros;
    const uint32_t* lower = r > 0 ? row(old, r - 1) : zeros;
    uint32_t* to = row(next, r);
    // The top row is not shown; its pixels go to a row nobody reads, which
    // keeps the loop free of a test per pixel.
    uint32_t* shown = r < writable ? row(surf, r) : unseen;
    // Below the band: r + band < y; above it: y < r - band.
    const pv::Ints4 belowFrom = pv::Ints4{} + (r + band);
    const pv::Ints4 aboveFrom = pv::Ints4{} + (r - band);
    int x = first;
    for (; x + pv::kLanes <= end; x += pv::kLanes) {
      const pv::Ints4 y = pv::LoadInts(rows + x);
      const pv::Pixels4 below = reinterpret_cast<pv::Pixels4>(belowFrom < y);
      const pv::Pixels4 above = reinterpret_cast<pv::Pixels4>(y < aboveFrom);
      // The band's few pixels come out 0 here and are set column by column below.
      const pv::Pixels4 moved = (pv::FadeColour(pv::Load(upper + x), steps) & below) |
                                (pv::FadeColour(pv::Load(lower + x), steps) & above);
      pv::Store(to + x, moved);
      pv::Store(shown + x, moved);
    }
    for (; x < end; ++x) {
      const int y = rows[x];
      const bool below = r < y - band;
      const bool above = r > y + band;
      const uint32_t v = below   ? FadeBy(upper[x], fade)
                         : above ? FadeBy(lower[x], fade)
                                 : trails[x];
      to[x] = v;
      shown[x] = below || above ? v : dots[x];
    }
  }
  // Inside the band: the trail colour in the history, the dot on the surface.
  for (int x = first; x < end; ++x) {
    const int y = rows[x];
    for (int r = std::max(y - band, 0); r <= std::min(y + band, h - 1); ++r) {
      row(next, r)[x] = trails[x];
      if (r < writable) row(surf, r)[x] = dots[x];
    }
  }
  // A history row past the surface's height serves only a band reaching it.
  for (int r = h; r < historyRows; ++r)
    for (int x = first; x < end; ++x)
      row(next, r)[x] = r <= rows[x] + band ? trails[x] : row(old, r)[x];
  history_.swap(next_);
}
