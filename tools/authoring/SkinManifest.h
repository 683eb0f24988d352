// SkinManifest: the readable text form of a skin package's numbers (button,
// visualization, web-link and slider rectangles, dialog colours, visualization
// colour settings) and the integer records the player reads from the package.
// One setting a line, "#" starts a comment:
//   button NAME LEFT TOP RIGHT BOTTOM   (NAME one of OPEN STOP PAUSE PLAY EXIT MIN OPT EQ VIS MUTE)
//   vis LEFT TOP RIGHT BOTTOM           visualization area (required, like the ten buttons)
//   weblink / volume / position LEFT TOP RIGHT BOTTOM
//   dialog R G B  R G B                 dialog background, then text
//   extra R G B  R G B                  two further colours the player does not use
//   bars R G B  R G B                   bar colour, then peak colour
//   scope R G B
//   ghost R G B  R G B  FADE            dot colour, trail colour, fade per row
//   smoke R G B  R G B  FADE
//   electric R G B  R G B               dot colour, beam colour
//   aurora R G B  R G B
// Visualization channels are 0..255 or a ramp: x, y, x-down, y-down (or -1..-4).
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Result.h"

class SkinManifest {
 public:
  struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
  };

  // Largest coordinate a skin may use: well above any window.
  static constexpr int32_t kMaxCoordinate = 4096;

  static Result<SkinManifest> Parse(const std::string& text, const std::string& source);
  // The manifest from the stored numeric entries (index -> bytes); entries that
  // are missing or too short leave their setting out. Fails when a required
  // rectangle is missing.
  static Result<SkinManifest> FromEntries(const std::map<int, std::vector<uint8_t>>& entries);

  std::string Format() const;
  // The stored content of every numeric entry the manifest sets (index -> bytes).
  std::map<int, std::vector<uint8_t>> Entries() const;

  // Integers of each entry that is set, by entry number.
  const std::map<int, std::vector<int32_t>>& values() const { return values_; }
  Rect ButtonRect(int k) const;
  Rect VisRect() const;
  bool Has(int entry) const { return values_.count(entry) != 0; }
  std::vector<int32_t> Values(int entry) const;

  // "x", "y", "x-down", "y-down" for ramp codes, else the number.
  static std::string ChannelText(int32_t setting);

 private:
  std::map<int, std::vector<int32_t>> values_;
};
