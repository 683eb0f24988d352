/*
 * Turns an event into trace points, moves the dot of each column reported to its new row, and
 * blits once after the last point.
 */
#include "player/vis/OscilloscopeHandler.h"

#include "player/vis/TraceColumns.h"

OscilloscopeHandler::OscilloscopeHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height),
      lastRow_(static_cast<size_t>(width), 0),
      scope_(colours_.scopeColour, width, height) {}

OscilloscopeHandler::~OscilloscopeHandler() = default;

void OscilloscopeHandler::Update(const FeedbackEvent& event) {
  ForEachTracePoint(event, surface_.width(), surface_.height(),
                    [this](int x, int y) { Plot(x, y); });
  surface_.Blit();
}

void OscilloscopeHandler::Plot(int x, int y) {
  // Erasing must come first: when the row is unchanged, the reverse order would wipe the new dot.
  surface_.Put(x, lastRow_[x], 0);
  lastRow_[x] = y;
  surface_.Put(x, y, scope_.At(x, y));
}
