// MprisCommand: a request from the desktop's media controls, queued by the
// bus thread for the user-interface thread, which decides what it does.
// Thread contract: a plain value; moved between threads under the service's lock.
#pragma once

#include <string>

struct MprisCommand {
  enum class Kind { kRaise, kQuit, kPlay, kPause, kPlayPause, kStop, kSetVolume, kOpenUri };

  Kind kind = Kind::kRaise;
  double volume = 0;  // kSetVolume: 0.0 ... 1.0, clamped by the bus side
  std::string uri;    // kOpenUri

  bool operator==(const MprisCommand&) const = default;
};
