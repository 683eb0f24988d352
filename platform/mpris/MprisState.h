// MprisState: what the desktop's media controls see of the player, as one
// value the user-interface thread hands to the bus thread whole. Plain data:
// the bus thread compares two of them to know which properties changed.
// Thread contract: a plain value; copied between threads under the service's lock.
#pragma once

#include <cstdint>
#include <string>

enum class MprisStatus { kStopped, kPlaying, kPaused };

struct MprisState {
  MprisStatus status = MprisStatus::kStopped;
  // The current track: an object path below the player's own, or empty for
  // none (the bus then shows the MPRIS "no track" path).
  std::string trackId;
  std::string title;
  int64_t lengthUs = 0;  // 0: not known, left out of the metadata
  std::string artUrl;    // a file:// URL, or empty
  int64_t positionUs = 0;
  double volume = 0;  // 0.0 ... 1.0
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canControl = true;

  bool operator==(const MprisState&) const = default;
};
