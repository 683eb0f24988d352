#include "player/vis/VUHandler.h"

#include <algorithm>

VUHandler::VUHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height),
      meter_(surface_, kBars, (width - width / kGapDivisor - 1) / 2, width / kGapDivisor, kMax) {}

VUHandler::~VUHandler() = default;

namespace {
// The largest sample of a block, starting from 0: only positive excursions count.
uint32_t LargestPositive(const int8_t* samples, int n) {
  int largest = 0;
  for (int i = 0; i < n; ++i) largest = std::max<int>(largest, samples[i]);
  return static_cast<uint32_t>(largest);
}
}  // namespace

void VUHandler::Update(const FeedbackEvent& event) {
  const int n = event.samples != nullptr ? event.samplesPerChannel : 0;
  const uint32_t a = LargestPositive(event.samples, n);
  // A mono snapshot has no second block: the right bar shows the left's value.
  const uint32_t b = event.channels >= 2 ? LargestPositive(event.samples + n, n) : a;
  meter_.Feed(0, a);
  meter_.Feed(1, b);
  meter_.Render(colours_.barColour, colours_.peakColour);
  surface_.Blit();
}
