/*
 * Shows a render's progress by writing over one terminal line. Update is meant for each step and
 * skips drawings that come too soon; Finish draws without that limit, so the last count always
 * shows, then moves to a new line.
 */
#include "tools/mixpack/RenderProgress.h"

#include <algorithm>
#include <cstdio>

#include "tools/authoring/MixLayout.h"

RenderProgress::RenderProgress(std::ostream& out, bool on, int64_t total)
    : out_(out), on_(on), total_(total), start_(std::chrono::steady_clock::now()) {}

double RenderProgress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string RenderProgress::Line(int64_t done, int64_t total, double seconds) {
  // Multiplying before dividing keeps the fraction: 45 of 90 ticks gives 45 * 30 / 90 = 15 marks.
  // A total of zero gives an empty bar, and done beyond total a full one.
  const int64_t filled =
      total > 0 ? std::clamp<int64_t>(done * kBarWidth / total, 0, kBarWidth) : 0;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '-');
  const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const double realTime = fps * MixLayout::kTickMilliseconds / 1000.0;
  char line[160];
  std::snprintf(line, sizeof line, "[%s] %lld/%lld ticks  %.0f frames/s  %.1fx real time",
                bar.c_str(), static_cast<long long>(done), static_cast<long long>(total), fps,
                realTime);
  return line;
}

void RenderProgress::Draw(int64_t done) {
  // Back to the line's start, and clear what a longer line left after it.
  out_ << '\r' << Line(done, total_, seconds()) << "\033[K" << std::flush;
  drawn_ = true;
  lastDrawn_ = std::chrono::steady_clock::now();
}

void RenderProgress::Update(int64_t done) {
  if (!on_) return;
  // The first call draws at once: lastDrawn_ means nothing until Draw has set it.
  if (drawn_ &&
      std::chrono::steady_clock::now() - lastDrawn_ < std::chrono::milliseconds(kRedrawMs))
    return;
  Draw(done);
}

void RenderProgress::Finish(int64_t done) {
  if (!on_) return;
  Draw(done);
  out_ << "\n" << std::flush;
}
