// FfmpegDecoder: one input file (RIFF WAV of any PCM coding, MPEG audio layers
// I to III) decoded with libavformat and libavcodec and converted with
// libswresample to interleaved signed 16-bit frames of a chosen rate and
// channel count. It lives in the decoder module (FfmpegModule.cpp), which the
// engine loads only for a song its own WAV reader does not play.
// Thread contract: one thread at a time (the engine guards it with its lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/media/AvAudio.h"

class FfmpegDecoder {
 public:
  static Result<std::unique_ptr<FfmpegDecoder>> Open(const std::string& path);
  ~FfmpegDecoder();
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  int sourceRate() const { return sourceRate_; }
  int sourceChannels() const { return sourceChannels_; }
  int outputRate() const { return outRate_; }
  int outputChannels() const { return outChannels_; }

  // Chooses the frames Read delivers (channels 1 or 2); keeps the position.
  bool SetOutputFormat(int rate, int channels);
  // Up to maxFrames frames into out; 0 at the end of the stream. Damaged
  // packets are skipped, so a corrupt file plays what decodes.
  int Read(int16_t* out, int maxFrames);
  // Moves to the output frame `frame` (clamped to the input).
  bool Seek(int64_t frame);
  // Output frames delivered since the start of the input.
  int64_t position() const { return position_; }
  // Length in output frames; 0 when the file does not say.
  int64_t totalFrames() const;

 private:
  FfmpegDecoder() = default;
  bool BuildResampler();
  bool DecodeMore();  // false at the end of the stream
  void Convert(const AVFrame* frame);

  AvAudio::FormatPtr format_;
  AvAudio::CodecPtr codec_;
  AvAudio::ConverterPtr swr_;
  AvAudio::PacketPtr packet_;
  AvAudio::FramePtr frame_;
  int stream_ = -1;
  int sourceRate_ = 0;
  int sourceChannels_ = 0;
  int outRate_ = 0;
  int outChannels_ = 0;
  double durationSeconds_ = 0;
  std::vector<int16_t> pending_;  // converted frames not yet read
  size_t pendingRead_ = 0;        // samples of pending_ already taken
  int64_t position_ = 0;
  double seekTargetSeconds_ = -1;  // after a seek: drop what lies before it
  bool inputDone_ = false;
  bool flushed_ = false;
  bool ended_ = false;
};
