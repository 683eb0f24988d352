// AudioDecoder: one input file delivered as interleaved signed 16-bit frames
// of a chosen rate and channel count. Open picks the reader: the engine's own
// WavDecoder for a plain PCM WAV (what the converter writes), else the FFmpeg
// decoder of the decoder module (ModuleDecoder), loaded then.
// Thread contract: one thread at a time (the engine guards it with its lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Result.h"

class AudioDecoder {
 public:
  // The highest rate a decoder delivers or a file may declare.
  static constexpr int kMaxRate = 384000;

  // `modulePath` names the decoder module; empty: ModuleDecoder::DefaultPath().
  // `throughModule` sends plain WAV files to the module as well.
  static Result<std::unique_ptr<AudioDecoder>> Open(const std::string& path,
                                                    const std::string& modulePath = {},
                                                    bool throughModule = false);
  virtual ~AudioDecoder() = default;

  virtual int sourceRate() const = 0;
  virtual int sourceChannels() const = 0;
  virtual int outputRate() const = 0;
  virtual int outputChannels() const = 0;

  // Chooses the frames Read delivers (channels 1 or 2); keeps the position.
  // False when this decoder cannot deliver them (it keeps its format then).
  virtual bool SetOutputFormat(int rate, int channels) = 0;
  // Up to maxFrames frames into out; 0 at the end of the stream. A damaged
  // file plays what decodes.
  virtual int Read(int16_t* out, int maxFrames) = 0;
  // Moves to the output frame `frame` (clamped to the input).
  virtual bool Seek(int64_t frame) = 0;
  // Output frames delivered since the start of the input.
  virtual int64_t position() const = 0;
  // Length in output frames; 0 when the file does not say.
  virtual int64_t totalFrames() const = 0;

 protected:
  AudioDecoder() = default;
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;
};
