#include "player/vis/OscilloscopeHandler.h"

#include "player/vis/TraceColumns.h"

OscilloscopeHandler::OscilloscopeHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height), lastRow_(static_cast<size_t>(width), 0) {}

OscilloscopeHandler::~OscilloscopeHandler() = default;

void OscilloscopeHandler::Update(const FeedbackEvent& event) {
  ForEachTracePoint(event, surface_.width(), surface_.height(),
                    [this](int x, int y) { Plot(x, y); });
  surface_.Blit();
}

void OscilloscopeHandler::Plot(int x, int y) {
  surface_.Put(x, lastRow_[x], 0);
  lastRow_[x] = y;
  surface_.Put(x, y, VisColourAt(colours_.scopeColour, x, y, surface_.width(), surface_.height()));
}
