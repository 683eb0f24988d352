#include "player/vis/BeamHandler.h"

#include <algorithm>
#include <type_traits>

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
  // The point's own pixel is left to the dot drawn last, so a row the beam
  // fills on both sides of its points is stored whole; only row H - 2, where
  // the beam reaches below a point but not above it, keeps pixels.
  auto pass = [&](int r, auto partial) {
    constexpr bool kPartial = decltype(partial)::value;
    uint32_t* shown = surface_.Row(r);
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
      const pv::Pixels4 v0 = pv::FadeColour(pv::Load(beams + x), pv::SpreadLow(steps));
      const pv::Pixels4 v1 =
          pv::FadeColour(pv::Load(beams + x + pv::kLanes), pv::SpreadHigh(steps));
      if constexpr (kPartial) {
        const pv::Shorts8 below = row < y;
        pv::Store(shown + x, pv::Select(reinterpret_cast<pv::Ints4>(pv::SpreadLow(below)), v0,
                                        pv::Load(shown + x)));
        pv::Store(shown + x + pv::kLanes,
                  pv::Select(reinterpret_cast<pv::Ints4>(pv::SpreadHigh(below)), v1,
                             pv::Load(shown + x + pv::kLanes)));
      } else {
        pv::Store(shown + x, v0);
        pv::Store(shown + x + pv::kLanes, v1);
      }
    }
    for (; x < end; ++x) {
      const int y = rows[x];
      const uint32_t k = static_cast<uint32_t>(r > y ? r - y : y - r);
      const bool drawn = r < y || (r > y && !kPartial);
      const uint32_t v = FadeBy(beams[x], std::min<uint32_t>(k * fade, 255));
      shown[x] = drawn ? v : shown[x];
    }
  };
  for (int r = 1; r < h - 2; ++r) pass(r, std::false_type{});
  if (h - 2 >= 1) pass(h - 2, std::true_type{});
  for (int x = first; x < end; ++x) surface_.Put(x, rows[x], dot_.At(x, rows[x]));
}
