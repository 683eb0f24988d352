#include "player/vis/BeamHandler.h"

#include <algorithm>

#include "player/vis/PixelVector.h"
#include "player/vis/VisColours.h"

BeamHandler::BeamHandler(VisHost& host, intptr_t window, int width, int height,
                         SkinColour VisColours::*dot, SkinColour VisColours::*beam, int32_t fade)
    : TraceHandler(host, window, width, height),
      dot_(colours_.*dot, width, height),
      beam_(colours_.*beam, width, height),
      fade_(ClampFade(fade)),
      beams_(static_cast<size_t>(width), 0),
      yShort_(static_cast<size_t>(width), 0) {}

BeamHandler::~BeamHandler() = default;

void BeamHandler::Plot(int x, int y) {
  const int h = surface_.height();
  surface_.Put(x, y, dot_.At(x, y));
  // Rows 0, H - 2 and H - 1 are reached only by the point itself.
  const uint32_t beam = beam_.At(x, y);
  uint32_t c = beam;
  for (int r = y + 1; r < h - 2; ++r) {
    c = FadeBy(c, fade_);
    surface_.Put(x, r, c);
  }
  c = beam;
  for (int r = y - 1; r > 0; --r) {
    c = FadeBy(c, fade_);
    surface_.Put(x, r, c);
  }
}

void BeamHandler::PlotAll() {
  if (end_ <= first_) return;
  // Locals, so the pixel stores cannot be taken to change them.
  const int h = surface_.height();
  const int first = first_;
  const int end = end_;
  const uint32_t fade = fade_;
  const int* rows = rows_.data();
  uint32_t* beams = beams_.data();
  for (int x = first; x < end; ++x) beams[x] = beam_.At(x, rows[x]);
  // Above the point the beam reaches row H - 3, below it row 1 (so row H - 2
  // only under a point in the top row). k rows from the point it is faded k
  // times, which is one fade by min(k * fade, 255) steps.
  //
  // The distances and steps go eight columns at a time in 16-bit lanes
  // (rows are below kMaxSide): the distance is first held to the fewest rows
  // that fade by 255 anyway, so its product with the fade stays small.
  namespace pv = pixelvector;
  int16_t* yShort = yShort_.data();
  for (int x = first; x < end; ++x) yShort[x] = static_cast<int16_t>(rows[x]);
  const int16_t fullAfter = static_cast<int16_t>(fade > 0 ? (255 + fade - 1) / fade : 0);
  const pv::Shorts8 fadeLanes = pv::SplatShorts(static_cast<int16_t>(fade));
  const pv::Shorts8 fullLanes = pv::SplatShorts(fullAfter);
  const pv::Shorts8 maxStep = pv::SplatShorts(255);
  for (int r = 1; r < h - 1; ++r) {
    uint32_t* shown = surface_.Row(r);
    const bool aboveReaches = r < h - 2;
    // Lanes to keep as they are: the point's own row, and above the point in
    // a row the beam does not reach.
    const pv::Shorts8 keepAbove = pv::SplatShorts(aboveReaches ? 0 : -1);
    const pv::Shorts8 row = pv::SplatShorts(static_cast<int16_t>(r));
    int x = first;
    for (; x + pv::kShortLanes <= end; x += pv::kShortLanes) {
      const pv::Shorts8 y = pv::LoadShorts(yShort + x);
      const pv::Shorts8 up = row - y;
      const pv::Shorts8 down = y - row;
      pv::Shorts8 distance = up > down ? up : down;
      distance = distance < fullLanes ? distance : fullLanes;
      pv::Shorts8 step = distance * fadeLanes;
      step = step < maxStep ? step : maxStep;
      const pv::Shorts8 steps = step | step << 8;
      const pv::Shorts8 keep = (row == y) | (keepAbove & ~(row < y));
      const pv::Pixels4 v0 = pv::FadeColour(pv::Load(beams + x), pv::SpreadLow(steps));
      const pv::Pixels4 v1 = pv::FadeColour(pv::Load(beams + x + pv::kLanes), pv::SpreadHigh(steps));
      pv::Store(shown + x, pv::Select(reinterpret_cast<pv::Ints4>(pv::SpreadLow(keep)),
                                      pv::Load(shown + x), v0));
      pv::Store(shown + x + pv::kLanes, pv::Select(reinterpret_cast<pv::Ints4>(pv::SpreadHigh(keep)),
                                                   pv::Load(shown + x + pv::kLanes), v1));
    }
    for (; x < end; ++x) {
      const int y = rows[x];
      const uint32_t k = static_cast<uint32_t>(r > y ? r - y : y - r);
      const bool drawn = r < y || (r > y && aboveReaches);
      const uint32_t v = FadeBy(beams[x], std::min<uint32_t>(k * fade, 255));
      shown[x] = drawn ? v : shown[x];
    }
  }
  for (int x = first; x < end; ++x) surface_.Put(x, rows[x], dot_.At(x, rows[x]));
}
