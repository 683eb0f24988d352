// SongReader: decodes the first audio stream of a Windows Media (ASF) file to
// 16-bit interleaved PCM in the stream's own rate and channel count, in order.
// Thread contract: owned and used by one thread; FFmpeg state inside is not shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "converter/ConvertOutcome.h"
#include "converter/WaveFormat.h"
#include "platform/Result.h"

class SongReader {
 public:
  // Limits on what a song's header may claim before anything is allocated for it.
  static constexpr int kMaxChannels = 8;
  static constexpr int kMaxSampleRate = 384000;

  enum class Status {
    kAudio,    // pcm holds the next stretch of samples
    kEnd,      // the song ended normally
    kDamaged,  // reading or decoding failed; damage() says where
  };

  // whyNot receives the failure class when the result is a failure.
  static Result<std::unique_ptr<SongReader>> OpenFile(const std::string& path,
                                                      ConvertOutcome& whyNot);
  // The bytes must outlive the reader.
  static Result<std::unique_ptr<SongReader>> OpenMemory(std::span<const uint8_t> bytes,
                                                        ConvertOutcome& whyNot);
  ~SongReader();
  SongReader(const SongReader&) = delete;
  SongReader& operator=(const SongReader&) = delete;

  // 16-bit PCM, the stream's rate and channels.
  const WaveFormat& format() const { return format_; }
  // FFmpeg's name of the stream's codec ("wmav2").
  const std::string& codecName() const { return codecName_; }

  // The next block of whole sample frames; pcm stays valid until the next call.
  Status Next(std::span<const uint8_t>& pcm);
  // What ended decoding early, with the byte offset in the file.
  const std::string& damage() const { return damage_; }

 private:
  struct State;  // FFmpeg's contexts and the byte source; defined in the .cpp

  explicit SongReader(std::unique_ptr<State> state);
  static Result<std::unique_ptr<SongReader>> Open(std::unique_ptr<State> state,
                                                  const std::string& name, ConvertOutcome& whyNot);

  std::unique_ptr<State> state_;
  WaveFormat format_;
  std::string codecName_;
  std::string damage_;
};
