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
      yFade_(static_cast<size_t>(width), 0) {}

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
  // times, which is one fade by k steps. The steps, (r - y) * fade, grow by
  // the fade from row to row: one subtraction from the row's r * fade, with
  // no multiplication per pixel.
  namespace pv = pixelvector;
  const int32_t* yFade = yFade_.data();
  for (int x = first; x < end; ++x) yFade_[static_cast<size_t>(x)] = rows[x] * static_cast<int32_t>(fade);
  for (int r = 1; r < h - 1; ++r) {
    uint32_t* shown = surface_.Row(r);
    const bool aboveReaches = r < h - 2;
    // Lanes to keep as they are: the point's own row, and above the point in
    // a row the beam does not reach.
    const pv::Ints4 keepAbove = pv::Ints4{} + (aboveReaches ? 0 : -1);
    const pv::Ints4 row = pv::Ints4{} + r;
    const pv::Ints4 rowFade = pv::Ints4{} + r * static_cast<int32_t>(fade);
    int x = first;
    for (; x + pv::kLanes <= end; x += pv::kLanes) {
      const pv::Ints4 y = pv::LoadInts(rows + x);
      const pv::Ints4 below = row < y;
      const pv::Ints4 keep = (row == y) | (keepAbove & ~below);
      // Below the point the difference is negative: flip it by its mask.
      const pv::Ints4 step = ((rowFade - pv::LoadInts(yFade + x)) ^ below) - below;
      // 255 at most: a step past it has 255 - step negative, all ones once shifted.
      const pv::Pixels4 k = reinterpret_cast<pv::Pixels4>((step | ((255 - step) >> 31)) & 255);
      const pv::Pixels4 kk = k | k << 8;
      const pv::Pixels4 v = pv::FadeColour(pv::Load(beams + x), kk | kk << 16);
      pv::Store(shown + x, pv::Select(keep, pv::Load(shown + x), v));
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
