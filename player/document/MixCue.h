// MixCue: one record of a mix's cue table: at animation tick `tick`, do what
// `kind` says with the arguments a, b and c.
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>

struct MixCue {
  // Stored as five signed 32-bit little-endian integers, no padding.
  static constexpr size_t kRecordSize = 20;

  // Kinds; any other value is kept until due and then does nothing.
  static constexpr int32_t kStamp = 0;     // start sequence a at column b, row c from the bottom
  static constexpr int32_t kNone = 1;      // nothing
  static constexpr int32_t kColour = 2;    // background colour a
  static constexpr int32_t kPicture = 3;   // a = 1: show picture b; otherwise hide the picture
  static constexpr int32_t kPulse = 4;     // pulse on when a != 0
  static constexpr int32_t kCycle = 5;     // cycling on when a != 0, from colour b
  static constexpr int32_t kIgnored = -1;  // dropped when the table is read

  int32_t tick = 0;
  int32_t kind = kNone;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;

  bool operator==(const MixCue&) const = default;
};
