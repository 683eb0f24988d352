// ForEachTracePoint: the columns and rows a waveform trace plots for one
// snapshot, shared by the oscilloscope and the trace visualizations.
// Thread contract: a pure function.
#pragma once

#include <algorithm>

#include "player/engine/FeedbackModule.h"

// For a snapshot of N samples per channel on a W x H surface: columns
// W - N ... N - 1 when N < W (else 0 ... W - 1), each from sample x of channel
// 0, at row sample * H / 256 + H / 2 (divisions toward zero), 0 ... H - 1.
template <typename PlotFn>
void ForEachTracePoint(const FeedbackEvent& event, int width, int height, PlotFn&& plot) {
  if (event.samples == nullptr) return;
  const int n = event.samplesPerChannel;
  const int first = n < width ? width - n : 0;
  const int end = std::min(n, width);
  for (int x = first; x < end; ++x) {
    const int y = event.samples[x] * height / 256 + height / 2;
    plot(x, y);
  }
}
