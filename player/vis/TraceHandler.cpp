/*
 * Turns a snapshot into one row per column, lets the derived class draw those columns, then blits;
 * rows_, first_ and end_ carry the points between the steps.
 */
#include "player/vis/TraceHandler.h"

#include "player/vis/TraceColumns.h"

TraceHandler::TraceHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height), rows_(static_cast<size_t>(width), 0) {}

TraceHandler::~TraceHandler() = default;

void TraceHandler::Update(const FeedbackEvent& event) {
  CollectPoints(event);
  PlotAll();
  surface_.Blit();
}

void TraceHandler::PlotAll() {
  for (int x = first_; x < end_; ++x) Plot(x, rows_[static_cast<size_t>(x)]);
}

void TraceHandler::CollectPoints(const FeedbackEvent& event) {
  // Resetting both leaves an empty range when the snapshot yields no points, so old rows_ entries
  // are not plotted again.
  first_ = 0;
  end_ = 0;
  bool any = false;
  ForEachTracePoint(event, surface_.width(), surface_.height(), [&](int x, int y) {
    if (!any) first_ = x;
    any = true;
    end_ = x + 1;
    rows_[static_cast<size_t>(x)] = y;
  });
}
