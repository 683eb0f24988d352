#include "player/vis/TraceHandler.h"

#include <algorithm>

#include "player/vis/TraceColumns.h"

TraceHandler::TraceHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height) {}

TraceHandler::~TraceHandler() = default;

void TraceHandler::Update(const FeedbackEvent& event) {
  ForEachTracePoint(event, surface_.width(), surface_.height(),
                    [this](int x, int y) { Plot(x, y); });
  surface_.Blit();
}

uint32_t TraceHandler::Fade(uint32_t v, int32_t d) {
  // A skin's fade is a plain integer; a negative one would brighten past 255.
  const int32_t k = std::clamp<int32_t>(d, 0, 255);
  const auto channel = [&](int shift) -> uint32_t {
    const int32_t c = static_cast<int32_t>((v >> shift) & 0xFF) - k;
    return static_cast<uint32_t>(std::max(c, 0)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}
