// TickTrace: an opt-in timing trace for benchmarks (scripts/bench-playback.sh).
// When TUNEBOX_TRACE_TICKS names a file, every Mark appends one line
// "EVENT NANOSECONDS" to it, the time on the clock `date +%s%N` reads; without
// the variable nothing is opened and Mark does nothing. Lines are written at
// once, so a script can follow the file while the player runs.
// Thread contract: user-interface thread only.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

class TickTrace {
 public:
  static constexpr char kVariable[] = "TUNEBOX_TRACE_TICKS";

  // The trace the environment asks for, read once at the first call.
  static TickTrace& Get();
  // Traces into `path` (created or truncated); an empty path or a file that
  // cannot be opened traces nothing.
  explicit TickTrace(const std::string& path);

  bool on() const { return file_.valid(); }
  void Mark(const char* event);

 private:
  UniqueFd file_;
};
