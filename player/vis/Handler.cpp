#include "player/vis/Handler.h"

Handler::Handler(VisHost& host, intptr_t window, int width, int height) : window_(window) {
  // Colour ramps divide by the size, and a skin is outside input.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) throw HandlerException();
  colours_ = host.Colours();
  surface_.Create(host, host.OpenWindow(window), width, height);
}

Handler::~Handler() = default;
