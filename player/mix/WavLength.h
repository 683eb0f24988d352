// WavLength: how long a PCM WAV file plays, read from its header: the data
// chunk's size over the format's byte rate. A data size past the end of the
// file (a cut file, or the "unknown" size streaming writers leave) counts only
// the bytes that are there.
// Thread contract: plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class WavLength {
 public:
  // The chunks before the audio are looked for in this much of the file; a
  // WAV writer puts a few dozen bytes there.
  static constexpr size_t kHeaderLimit = 64 * 1024;

  // Microseconds; nullopt when the file is not a WAV file with a format and a
  // data chunk, or its byte rate is 0.
  static std::optional<int64_t> Of(const std::string& path);
  // The same from the first bytes of a file of fileSize bytes.
  static std::optional<int64_t> FromHeader(const uint8_t* bytes, size_t size, uint64_t fileSize);
};
