#include "player/vis/BeamHandler.h"

#include "player/vis/VisColours.h"

BeamHandler::BeamHandler(VisHost& host, intptr_t window, int width, int height,
                         SkinColour VisColours::*dot, SkinColour VisColours::*beam, int32_t fade)
    : TraceHandler(host, window, width, height),
      dot_(colours_.*dot),
      beam_(colours_.*beam),
      fade_(fade) {}

BeamHandler::~BeamHandler() = default;

void BeamHandler::Plot(int x, int y) {
  const int w = surface_.width();
  const int h = surface_.height();
  surface_.Put(x, y, VisColourAt(dot_, x, y, w, h));
  // Rows 0, H - 2 and H - 1 are reached only by the point itself.
  const uint32_t beam = VisColourAt(beam_, x, y, w, h);
  uint32_t c = beam;
  for (int r = y + 1; r < h - 2; ++r) {
    c = Fade(c, fade_);
    surface_.Put(x, r, c);
  }
  c = beam;
  for (int r = y - 1; r > 0; --r) {
    c = Fade(c, fade_);
    surface_.Put(x, r, c);
  }
}
