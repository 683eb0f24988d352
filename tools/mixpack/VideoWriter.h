// VideoWriter: a video file of rendered frames with the song as its sound,
// through FFmpeg's libraries. The container follows the file's extension:
// .mp4 H.264 (libx264; MPEG-4 part 2 when FFmpeg has no libx264) with AAC,
// .mkv the same in Matroska, .webm VP9 with Opus (Vorbis without libopus).
// Frames are 4:2:0 BT.601, one per 30 ms tick (time base 3/100); a frame of
// odd width or height gets one column or row of the pad colour. The file is
// written under a temporary name beside the target and renamed over it by
// Finish: a failure, or an object dropped unfinished, leaves no file.
// Thread contract: one thread; FFmpeg's objects inside are not shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Region.h"
#include "platform/Result.h"
#include "platform/Surface.h"
#include "platform/media/AvAudio.h"

struct AVAudioFifo;
struct AVCodec;

class VideoWriter {
 public:
  // The frame period: three hundredths of a second.
  static constexpr int kTickNumerator = 3;
  static constexpr int kTickDenominator = 100;
  // A key frame at least every 100 frames (3 s), so players seek quickly.
  static constexpr int kKeyFrameInterval = 100;
  static constexpr int kAacBitRate = 160000;
  static constexpr int kOpusBitRate = 128000;
  static constexpr int kOpusRate = 48000;
  // The audio track keeps the song's channels up to stereo.
  static constexpr int kMaxAudioChannels = 2;

  struct Settings {
    int width = 0;  // the frames' size
    int height = 0;
    uint32_t pad = 0;  // 0x00RRGGBB of the column or row that evens the size
    int songRate = 0;  // interleaved signed 16-bit samples come at this rate
    int songChannels = 0;
  };

  // Whether the name ends in .mp4, .mkv or .webm (any case).
  static bool IsVideoName(const std::string& path);

  // Opens the encoders and the container for `file`'s target; nothing is
  // written to the file before the first frame.
  static Result<std::unique_ptr<VideoWriter>> Create(AtomicFile file, const Settings& settings);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // The next frame; only the `changed` rectangles differ from the frame
  // before (the first frame is taken whole).
  Status AddFrame(const Surface& frame, const std::vector<Rect>& changed);
  // The song's samples, in order: `frames` interleaved sample frames.
  Status AddAudio(const uint8_t* pcm, int frames);
  // Ends both streams, finishes the file and puts it in place.
  Status Finish();

  // The sample frame of the song at which the next video frame starts.
  int64_t SongFramesFor(int64_t videoFrames) const;
  const char* videoCodecName() const;
  const char* audioCodecName() const;

 private:
  struct Output;  // the container and its streams; defined in the .cpp

  VideoWriter(AtomicFile file, const Settings& settings);
  Status OpenVideo(const std::string& container);
  Status OpenAudio(const std::string& container);
  Status OpenFile();
  Status EncodeQueuedAudio(bool flush);
  Status Drain(AVCodecContext* codec, int stream);
  Failure Failed(const std::string& what, int err);

  AtomicFile file_;
  Settings settings_;
  int width_ = 0;  // even
  int height_ = 0;
  std::unique_ptr<Output> out_;
  AvAudio::CodecPtr video_;
  AvAudio::CodecPtr audio_;
  AvAudio::ConverterPtr resampler_;
  AvAudio::FramePtr picture_;
  AvAudio::FramePtr sound_;
  AvAudio::PacketPtr packet_;
  std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> fifo_;
  Surface padded_;  // the frame with its evening column or row, when it needs one
  int64_t framesWritten_ = 0;
  int64_t audioPts_ = 0;
  int audioFrameSize_ = 0;
};
