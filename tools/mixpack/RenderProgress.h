// RenderProgress: the progress bar of a render, for a terminal only: ticks
// done of all, frames per second and the speed against real time, redrawn in
// place at most every kRedrawMs. Off, it writes nothing at all.
// Thread contract: one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

class RenderProgress {
 public:
  static constexpr int kBarWidth = 30;
  static constexpr int kRedrawMs = 100;

  RenderProgress(std::ostream& out, bool on, int64_t total);
  // `done` ticks rendered so far; redraws when the last drawing is old enough.
  void Update(int64_t done);
  // Draws the final state and ends the line (when anything was drawn).
  void Finish(int64_t done);

  // The bar's text after `seconds` of work.
  static std::string Line(int64_t done, int64_t total, double seconds);
  double seconds() const;

 private:
  void Draw(int64_t done);

  std::ostream& out_;
  const bool on_;
  const int64_t total_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool drawn_ = false;
};
