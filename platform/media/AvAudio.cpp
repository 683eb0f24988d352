/*
 * Puts FFmpeg's C objects under owners that free them and prepares the pieces for decoding audio
 * to 16-bit samples. A caller opens a decoder for a stream, allocates a packet and a frame, and
 * describes the wanted conversion to get a converter. Those steps return a Result, and the owners
 * release whatever was made before a failure. No state is kept between calls.
 */
#include "platform/media/AvAudio.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace {

// A layout to hand FFmpeg: the given one, or the usual one for its channel
// count when it has no order. Owns what it holds.
class Layout {
 public:
  Layout() = default;
  ~Layout() { av_channel_layout_uninit(&layout_); }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // False only when the copy fails. An unspecified order carries just a count, so 2 channels
  // become FFmpeg's default stereo layout.
  bool CopyOrDefault(const AVChannelLayout& from) {
    if (from.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout_, from.nb_channels);
      return true;
    }
    return av_channel_layout_copy(&layout_, &from) >= 0;
  }
  void Default(int channels) { av_channel_layout_default(&layout_, channels); }
  // Not const: FFmpeg 5 takes layouts by plain pointer, though it only reads them.
  AVChannelLayout* get() { return &layout_; }
  int channels() const { return layout_.nb_channels; }

 private:
  AVChannelLayout layout_{};
};

}  // namespace

// FFmpeg takes the address of the pointer so that it can null it; here that is only the local
// parameter. The deleters below work the same way.
void AvAudio::FormatClose::operator()(AVFormatContext* format) const {
  avformat_close_input(&format);
}

void AvAudio::CodecFree::operator()(AVCodecContext* codec) const {
  avcodec_free_context(&codec);
}

void AvAudio::ConverterFree::operator()(SwrContext* converter) const {
  swr_free(&converter);
}

void AvAudio::PacketFree::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}

void AvAudio::FrameFree::operator()(AVFrame* frame) const {
  av_frame_free(&frame);
}

std::string AvAudio::ErrorText(int err) {
  if (err == AVERROR(EPERM)) return "invalid data";
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

Result<AvAudio::CodecPtr> AvAudio::OpenDecoder(const AVCodec& decoder, const AVStream& stream,
                                               const std::string& name) {
  CodecPtr codec(avcodec_alloc_context3(&decoder));
  if (!codec) return Fail("out of memory opening " + name);
  // Has to come before avcodec_open2, which relies on the parameters copied here, such as the
  // sample rate and the codec's extra data.
  int err = avcodec_parameters_to_context(codec.get(), stream.codecpar);
  if (err < 0) return Fail("cannot read the audio format of " + name + " (" + ErrorText(err) + ")");
  codec->pkt_timebase = stream.time_base;
  // Decoding runs on the caller's thread, which owns the decoder's state.
  codec->thread_count = 1;
  err = avcodec_open2(codec.get(), &decoder, nullptr);
  if (err < 0) {
    return Fail("the " + std::string(decoder.name) + " decoder refuses the audio of " + name +
                " (" + ErrorText(err) + ")");
  }
  return codec;
}

Result<AvAudio::Buffers> AvAudio::AllocateBuffers() {
  Buffers buffers{PacketPtr(av_packet_alloc()), FramePtr(av_frame_alloc())};
  if (!buffers.packet || !buffers.frame) return Fail("out of memory");
  return buffers;
}

Result<AvAudio::ConverterPtr> AvAudio::MakeConverter(const ToS16& conversion) {
  if (!conversion.inLayout) return Fail("cannot convert the samples: no input layout");
  Layout in;
  if (!in.CopyOrDefault(*conversion.inLayout)) return Fail("out of memory");
  Layout out;
  if (conversion.outChannels == 0) {
    if (!out.CopyOrDefault(*conversion.inLayout)) return Fail("out of memory");
  } else {
    out.Default(conversion.outChannels);
  }
  SwrContext* made = nullptr;
  int err = swr_alloc_set_opts2(&made, out.get(), AV_SAMPLE_FMT_S16, conversion.outRate, in.get(),
                                static_cast<AVSampleFormat>(conversion.inFormat), conversion.inRate,
                                0, nullptr);
  // Owned before err is looked at, so the failing path frees it. After a failed allocation the err
  // >= 0 tests keep the converter from being used.
  ConverterPtr converter(made);
  if (err >= 0 && conversion.monoAtFullLevel && in.channels() == 1 && out.channels() == 2) {
    // Two output rows of one input column: left and right are each 1.0 times the mono sample, so
    // 10000 comes out as 10000 on both sides. The stride of 1 is the step between rows. The matrix
    // must be set before swr_init, which builds the mix from it.
    const double both[2] = {1.0, 1.0};
    err = swr_set_matrix(converter.get(), both, 1);
  }
  if (err >= 0) err = swr_init(converter.get());
  if (err < 0) return Fail("cannot convert the samples (" + ErrorText(err) + ")");
  return converter;
}
