// PackDump: what `mixpack dump` says about a package held in memory. For a
// mix, every entry as the player reads it: the song, the skin, each cue with
// its time, and the stamps and pictures under the numbers the cues use. For a
// skin or a stamp package, its parts. An entry that gives nothing says why.
// Thread contract: plain functions; each call owns what it opens.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "player/mix/PackFile.h"
#include "tools/authoring/CueScript.h"

class PackDump {
 public:
  // Every entry of the mix open in pack, one section each.
  static void Mix(PackFile* pack, std::ostream& out);
  // Whether the player loads the skin package, then its parts; a failure
  // when the bytes are no skin package (name is the package's, for messages).
  static Result<std::string> Skin(const std::vector<uint8_t>& bytes, const std::string& name);
  // One line on a stamp package; false when the player cannot load it.
  static bool Stamp(const std::vector<uint8_t>& bytes, std::ostream& out);
  // A cue's tick and its time from the start of the song, in columns.
  static std::string CueTime(const CueRecord& cue);
  // Why entry index of pack gave nothing, from error as PackReadEntry set it:
  // "empty", or "unreadable: " and the reader's reason without the file's name.
  static std::string NoContent(const PackFile& pack, int index, const std::string& error);
};
