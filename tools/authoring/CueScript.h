// CueScript: the readable text form of a mix's cue table, and the 20-byte
// records the player reads. One cue a line: TICK KIND ARGUMENTS, "#" starts a
// comment. TICK is an animation tick (30 ms each) or seconds written as "12.5s".
//   stamp N X Y        start stamp sequence N at column X, row Y from the bottom
//   colour N           background colour N (0..15); "color" is accepted too
//   picture show N     show background picture N
//   picture hide       hide the picture
//   pulse on|off       background pulse
//   cycle on N | off   colour cycling from colour N (0..15), at its one speed
//   none               a cue that does nothing
//   raw KIND A B C     any record as stored (for kinds and arguments outside the above)
// Thread contract: plain functions on values; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

struct CueRecord {
  int32_t tick = 0;
  int32_t kind = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  bool operator==(const CueRecord&) const = default;
};

class CueScript {
 public:
  enum Kind : int32_t {
    kStamp = 0,
    kNone = 1,
    kColour = 2,
    kPicture = 3,
    kPulse = 4,
    kCycle = 5,
    kIgnored = -1,
  };
  static constexpr size_t kRecordSize = 20;
  static constexpr int kStampSlots = 24;
  static constexpr int kPictureSlots = 6;
  static constexpr int kColourCount = 16;
  // A cue table longer than this is not something anyone wrote by hand.
  static constexpr size_t kMaxCues = 100000;

  // Parses a script; the error names the source, the line and what is wrong.
  static Result<std::vector<CueRecord>> Parse(const std::string& text, const std::string& source);
  // The text form; Parse(Format(x)) gives x back for every table.
  static std::string Format(const std::vector<CueRecord>& cues);
  // The 20-byte little-endian records, in order.
  static std::vector<uint8_t> Encode(const std::vector<CueRecord>& cues);
  // Whole records of a stored table; a trailing partial record is ignored.
  static std::vector<CueRecord> Decode(const uint8_t* data, size_t size);
  // One cue as a line of the script (without the tick), e.g. "stamp 3 40 20".
  static std::string Describe(const CueRecord& cue);
  static const char* KindName(int32_t kind);
};
