/*
 * Counts a song's sample frames by decoding it once from memory, through the same OpenReader that
 * callers later use to stream it, so bytes_ has to be set before anything is opened.
 */
#include "tools/mixpack/MixSong.h"

#include <span>

Result<MixSong> MixSong::Measure(std::vector<uint8_t> bytes) {
  MixSong song;
  song.bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  Result<std::unique_ptr<SongReader>> opened = song.OpenReader();
  if (!opened) return Fail(opened.error());
  SongReader& reader = *opened.value();
  song.rate_ = static_cast<int>(reader.format().samplesPerSec);
  song.channels_ = reader.format().channels;
  song.codec_ = reader.codecName();
  const size_t frameBytes = reader.format().blockAlign;
  for (;;) {
    std::span<const uint8_t> pcm;
    const SongReader::Status status = reader.Next(pcm);
    if (status == SongReader::Status::kAudio) {
      // Bytes become frames: with 16-bit stereo blockAlign is 4, so a chunk of 4096 bytes adds
      // 1024.
      song.frames_ += static_cast<int64_t>(pcm.size() / frameBytes);
      continue;
    }
    if (status == SongReader::Status::kDamaged) song.damage_ = reader.damage();
    break;
  }
  // Damage after some audio is no failure: the song keeps the frames counted so far, with the
  // damage text beside them.
  if (song.frames_ == 0) {
    return Fail(song.damage_.empty() ? "the song holds no audio"
                                     : "the song is damaged before any audio: " + song.damage_);
  }
  return song;
}

Result<std::unique_ptr<SongReader>> MixSong::OpenReader() const {
  ConvertOutcome whyNot = ConvertOutcome::kSuccess;
  return SongReader::OpenMemory(std::span<const uint8_t>(*bytes_), whyNot);
}
