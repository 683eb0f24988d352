// ConvertOutcome: how one conversion ended; the value is the program's exit code.
// Thread contract: plain values; no shared state.
#pragma once

#include <cstdint>
#include <string>

// The player waits for the converter by its exit status, so every way of
// failing has its own code. Only kSuccess and kDamaged leave a WAV file behind.
enum class ConvertOutcome : int {
  kSuccess = 0,
  kBadCommandLine = 1,  // no path, or a path longer than the path buffer
  kMissingFile = 2,     // the song cannot be opened for reading
  kNotAudio = 3,        // not a Windows Media file, no audio stream, or no audio decoded
  kNoDecoder = 4,       // the song's audio codec has no decoder here
  kCannotWrite = 5,     // the WAV file cannot be created, written or put in place
  kDamaged = 6,         // decoding stopped early; the WAV file holds the audio decoded so far
};

struct ConvertReport {
  ConvertOutcome outcome = ConvertOutcome::kSuccess;
  std::string message;     // one line saying what failed; empty on success
  uint64_t dataBytes = 0;  // sample bytes written to the "data" chunk
};
