#include "player/vis/BeamHandler.h"

#include <algorithm>

#include "player/vis/PixelVector.h"
#include "player/vis/VisColours.h"

BeamHandler::BeamHandler(VisHost& host, intptr_t window, int width, int height,
                         SkinColour VisColours::*dot, SkinColour VisColours::*beam, int32_t fade)
    : TraceHandler(host, window, width, height),
      dot_(colours_.*dot),
      beam_(colours_.*beam),
      fade_(ClampFade(fade)),
      beams_(static_cast<size_t>(width), 0) {}

BeamHandler::~BeamHandler() = default;

void BeamHandler::Plot(int x, int y) {
  const int w = surface_.width();
  const int h = surface_.height();
  surface_.Put(x, y, VisColourAt(dot_, x, y, w, h));
  // Rows 0, H - 2 and H - 1 are reached only by the point itself.
  const uint32_t beam = VisColourAt(beam_, x, y, w, h);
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
  const int w = surface_.width();
  const int h = surface_.height();
  const int first = first_;
  const int end = end_;
  const uint32_t fade = fade_;
  const int* rows = rows_.data();
  uint32_t* beams = beams_.data();
  for (int x = first; x < end; ++x) beams[x] = VisColourAt(beam_, x, rows[x], w, h);
  // Above the point the beam reaches row H - 3, below it row 1 (so row H - 2
  // only under a point in the top row). k rows from the point it is faded k
  // times, which is one fade by k steps.
  namespace pv = pixelvector;
  const pv::Ints4 fadeLanes = pv::Ints4{} + static_cast<int32_t>(fade);
  for (int r = 1; r < h - 1; ++r) {
    uint32_t* shown = surface_.Row(r);
    const bool aboveReaches = r < h - 2;
    int x = first;
    for (; x + pv::kLanes <= end; x += pv::kLanes) {
      const pv::Ints4 y = pv::LoadInts(rows + x);
      const pv::Ints4 distance = r > y ? r - y : y - r;
      const pv::Ints4 step = distance * fadeLanes;
      const pv::Ints4 clamped = step > 255 ? pv::Ints4{} + 255 : step;
      const pv::Ints4 drawn = (r < y) | ((r > y) & (aboveReaches ? -1 : 0));
      const pv::Pixels4 v =
          pv::FadeBy(pv::Load(beams + x), pv::Steps(reinterpret_cast<pv::Pixels4>(clamped)));
      pv::Store(shown + x, pv::Select(drawn, v, pv::Load(shown + x)));
    }
    for (; x < end; ++x) {
      const int y = rows[x];
      const uint32_t k = static_cast<uint32_t>(r > y ? r - y : y - r);
      const bool drawn = r < y || (r > y && aboveReaches);
      const uint32_t v = FadeBy(beams[x], std::min<uint32_t>(k * fade, 255));
      shown[x] = drawn ? v : shown[x];
    }
  }
  for (int x = first; x < end; ++x) surface_.Put(x, rows[x], VisColourAt(dot_, x, rows[x], w, h));
}
