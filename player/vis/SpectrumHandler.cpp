#include "player/vis/SpectrumHandler.h"

#include <algorithm>

SpectrumHandler::SpectrumHandler(VisHost& host, intptr_t window, int width, int height)
    : Handler(host, window, width, height),
      analyser_(SpectrumAnalyser::Create()),
      meter_(surface_, kBars, kBarWidth, kGap, kMax) {
  if (!analyser_) throw HandlerException();
}

SpectrumHandler::~SpectrumHandler() = default;

void SpectrumHandler::Update(const FeedbackEvent& event) {
  const int n = std::min<int>(event.samplesPerChannel, kAnalysedSamples);
  // A count the analyser refuses leaves its previous samples, so the bars
  // then show the last good spectrum again.
  if (event.samples != nullptr && n > 0) analyser_->Feed(event.samples, n);
  analyser_->Compute(spectrum_, static_cast<int>(kBars));
  const uint32_t h = static_cast<uint32_t>(surface_.height());
  // Bin 0 is skipped; the last bar is never fed and shows only its peak mark.
  for (uint32_t i = 1; i < kBars; ++i) {
    uint32_t v = uint32_t{spectrum_[i]} * kScaleNumerator / kScaleDenominator;
    if (v >= h) v = h;
    meter_.Feed(i - 1, v);
  }
  meter_.Render(colours_.barColour, colours_.peakColour);
  surface_.Blit();
}
