// MprisPlayerInfo: what the desktop's media controls show of a player that
// never changes while it runs: its name, its desktop entry and the types of
// file it opens. The player gives it; the bus side only reports it.
// Thread contract: a plain value; copied to the bus thread when the service starts.
#pragma once

#include <string>
#include <vector>

struct MprisPlayerInfo {
  std::string identity;      // the name the desktop shows
  std::string desktopEntry;  // the desktop entry's file name without ".desktop"
  std::vector<std::string> mimeTypes;
};
