// AvAudio: the FFmpeg set-up that both audio decoders (the song converter's
// reader and the engine's decoder) share: owners for FFmpeg's objects, opening
// a stream's decoder, and a converter (libswresample) to interleaved signed
// 16-bit samples. How each finds its input and stream stays its own.
// Thread contract: free functions without shared state; an object made here
// belongs to the caller's thread.
#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"

struct AVChannelLayout;
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

class AvAudio {
 public:
  struct FormatClose {
    void operator()(AVFormatContext* format) const;
  };
  struct CodecFree {
    void operator()(AVCodecContext* codec) const;
  };
  struct ConverterFree {
    void operator()(SwrContext* converter) const;
  };
  struct PacketFree {
    void operator()(AVPacket* packet) const;
  };
  struct FrameFree {
    void operator()(AVFrame* frame) const;
  };
  // An opened input (closed with avformat_close_input).
  using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
  using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
  using ConverterPtr = std::unique_ptr<SwrContext, ConverterFree>;
  using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
  using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

  // FFmpeg's words for an error code. The WMA decoders (and ASF parsing)
  // answer bad data with a bare -1, which would read "Operation not
  // permitted": that says "invalid data".
  static std::string ErrorText(int err);

  // Opens `decoder` on the stream's parameters, on the calling thread only and
  // with the stream's time base. `name` names the input in messages.
  static Result<CodecPtr> OpenDecoder(const AVCodec& decoder, const AVStream& stream,
                                      const std::string& name);

  // A packet and a frame to decode with.
  struct Buffers {
    PacketPtr packet;
    FramePtr frame;
  };
  static Result<Buffers> AllocateBuffers();

  // What a converter to interleaved signed 16-bit samples takes and gives. An
  // input layout without a channel order (some files give only a count) is
  // read as the usual layout for that many channels.
  struct ToS16 {
    const AVChannelLayout* inLayout = nullptr;
    int inFormat = -1;  // an AVSampleFormat
    int inRate = 0;
    // 0 keeps the input's own layout (the conversion is then of the sample
    // format only); else the usual layout for this many channels.
    int outChannels = 0;
    int outRate = 0;
    // A mono input goes to both sides of a stereo output at its own level,
    // not 3 dB down as FFmpeg's default mix puts it.
    bool monoAtFullLevel = false;
  };
  static Result<ConverterPtr> MakeConverter(const ToS16& conversion);
};
