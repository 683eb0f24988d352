// WmaEncoder: makes a mix's song. Any audio file FFmpeg reads is decoded,
// resampled to 44.1 kHz stereo and encoded with FFmpeg's wmav2 encoder into an
// ASF file; a file that already is Windows Media Audio is kept as it is.
// Probe decodes a song completely to say what it holds.
// Thread contract: plain functions; each call owns its FFmpeg objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

struct SongInfo {
  std::string container;  // FFmpeg's demuxer name, e.g. "asf"
  std::string codec;      // e.g. "wmav2"
  int sampleRate = 0;
  int channels = 0;
  int64_t decodedSamples = 0;  // per channel, from decoding the whole stream
  double seconds() const {
    return sampleRate ? static_cast<double>(decodedSamples) / sampleRate : 0;
  }
  bool isWma() const;
};

class WmaEncoder {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;
  static constexpr int64_t kBitRate = 128000;
  // Songs longer than this are refused: a mix is one song, not an album.
  static constexpr int kMaxSeconds = 30 * 60;

  // The song file's bytes for entry 0.
  static Result<std::vector<uint8_t>> MakeSong(const std::string& path);
  static Result<std::vector<uint8_t>> Encode(const std::string& path);
  static Result<SongInfo> Probe(const std::string& path);
  static Result<SongInfo> ProbeBytes(const std::vector<uint8_t>& bytes);
};
