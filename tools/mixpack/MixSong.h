// MixSong: a mix's song (entry 0) decoded the way the converter decodes it,
// straight from memory: the same reader, so the samples are those of the WAV
// file the player plays. Measure reads the whole song once for its length;
// OpenReader then streams the samples again for an audio track.
// Thread contract: a plain value owned by one thread; each reader belongs to
// the thread that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/SongReader.h"
#include "platform/Result.h"

class MixSong {
 public:
  // Decodes the song through once. Fails when the bytes are no Windows Media
  // song, have no decoder, or hold no samples before any damage.
  static Result<MixSong> Measure(std::vector<uint8_t> bytes);

  // A reader over the same bytes from the start; they live as long as this object.
  Result<std::unique_ptr<SongReader>> OpenReader() const;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Sample frames per channel, up to any damage.
  int64_t frames() const { return frames_; }
  double seconds() const { return rate_ ? static_cast<double>(frames_) / rate_ : 0; }
  const std::string& codecName() const { return codec_; }
  // Where decoding stopped early (the converter keeps what came before, and
  // so does the player); empty for a whole song.
  const std::string& damage() const { return damage_; }

 private:
  MixSong() = default;

  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  int rate_ = 0;
  int channels_ = 0;
  int64_t frames_ = 0;
  std::string codec_;
  std::string damage_;
};
