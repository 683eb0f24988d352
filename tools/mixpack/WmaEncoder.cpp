/*
 * Turns a song in a format FFmpeg can read into Windows Media Audio bytes, and measures songs by
 * decoding them. MakeSong returns the file unchanged when it already is WMA in ASF and otherwise
 * calls Encode. There each decoded frame runs through a resampler into a queue, which is cut into
 * fixed-size frames for the encoder; the packets go to a temporary ASF file that is read back at
 * the end. Probe uses the same decoding loop but drops the frames. Inner steps report trouble as
 * text, where an empty string means success.
 */
#include "tools/mixpack/WmaEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <functional>
#include <memory>

#include "tools/mixpack/TempFile.h"

namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The FFmpeg function wants the address of the pointer so it can null it; the deleter's own copy
// serves, as it does in the codec, frame, packet and resampler deleters below.
struct InputClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct Decoder {
  InputPtr format;
  CodecPtr codec;
  int stream = -1;
};

Result<Decoder> OpenDecoder(const std::string& path) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* raw = nullptr;
  int err = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (err < 0) return Fail(path + ": not an audio file FFmpeg can read (" + AvError(err) + ")");
  Decoder d;
  // On failure avformat_open_input has already freed the context, so ownership is taken only from
  // here.
  d.format.reset(raw);
  if ((err = avformat_find_stream_info(raw, nullptr)) < 0)
    return Fail(path + ": cannot read its streams (" + AvError(err) + ")");
  const AVCodec* codec = nullptr;
  d.stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (d.stream < 0 || !codec) return Fail(path + ": holds no audio stream FFmpeg can decode");
  d.codec.reset(avcodec_alloc_context3(codec));
  if (!d.codec) return Fail(path + ": out of memory");
  if ((err = avcodec_parameters_to_context(d.codec.get(), raw->streams[d.stream]->codecpar)) < 0 ||
      (err = avcodec_open2(d.codec.get(), codec, nullptr)) < 0)
    return Fail(path + ": cannot open the audio decoder (" + AvError(err) + ")");
  if (d.codec->sample_rate <= 0 || d.codec->ch_layout.nb_channels <= 0)
    return Fail(path + ": the audio stream has no sample rate or channels");
  return d;
}

// Feeds every decoded frame to onFrame; false from it stops with its error.
Result<int64_t> DecodeAll(Decoder& d, const std::string& path,
                          const std::function<std::string(const AVFrame*)>& onFrame) {
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return Fail(path + ": out of memory");
  // Counts samples per channel at the decoder's rate, before any resampling.
  int64_t samples = 0;
  // Takes out each frame the decoder has ready. The frame is reused, so onFrame must finish with
  // its data before it returns.
  auto drain = [&]() -> std::string {
    for (;;) {
      int err = avcodec_receive_frame(d.codec.get(), frame.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
      if (err < 0) return path + ": the audio cannot be decoded (" + AvError(err) + ")";
      samples += frame->nb_samples;
      std::string why = onFrame(frame.get());
      av_frame_unref(frame.get());
      if (!why.empty()) return why;
    }
  };
  for (;;) {
    int err = av_read_frame(d.format.get(), packet.get());
    if (err == AVERROR_EOF) break;
    if (err < 0) return Fail(path + ": read error (" + AvError(err) + ")");
    if (packet->stream_index == d.stream) {
      err = avcodec_send_packet(d.codec.get(), packet.get());
      av_packet_unref(packet.get());
      // A damaged packet is skipped as a player would; real trouble shows below.
      if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA)
        return Fail(path + ": the audio cannot be decoded (" + AvError(err) + ")");
      // Emptying the decoder after each packet keeps it ready to accept the next one.
      if (std::string why = drain(); !why.empty()) return Fail(why);
    } else {
      av_packet_unref(packet.get());
    }
  }
  // A null packet makes the decoder release frames it has held back; without it the end of the
  // song could be lost.
  avcodec_send_packet(d.codec.get(), nullptr);
  if (std::string why = drain(); !why.empty()) return Fail(why);
  return samples;
}

}  // namespace

// Both parts must match: WMA sound inside another container still goes through Encode.
bool SongInfo::isWma() const {
  return container == "asf" && (codec == "wmav1" || codec == "wmav2" || codec == "wmapro" ||
                                codec == "wmalossless" || codec == "wmavoice");
}

Result<SongInfo> WmaEncoder::Probe(const std::string& path) {
  Result<Decoder> d = OpenDecoder(path);
  if (!d) return Fail(d.error());
  SongInfo info;
  info.container = d->format->iformat->name;
  info.codec = d->codec->codec->name;
  info.sampleRate = d->codec->sample_rate;
  info.channels = d->codec->ch_layout.nb_channels;
  // At 44100 Hz this is (1800 + 60) * 44100 = 82,026,000 samples, a minute more than Encode
  // accepts. It is compared after the whole stream has been decoded.
  const int64_t limit = int64_t{kMaxSeconds + 60} * info.sampleRate;
  Result<int64_t> samples =
      DecodeAll(d.value(), path, [&](const AVFrame*) -> std::string { return {}; });
  if (!samples) return Fail(samples.error());
  if (samples.value() > limit) return Fail(path + ": the song is far too long");
  info.decodedSamples = samples.value();
  return info;
}

// The decoder opens its input by path, so the bytes go into a temporary file that lives until this
// function returns.
Result<SongInfo> WmaEncoder::ProbeBytes(const std::vector<uint8_t>& bytes) {
  Result<TempFile> temp = TempFile::Create(".song");
  if (!temp) return Fail(temp.error());
  if (!temp->Write(bytes)) return Fail("cannot write " + temp->path());
  Result<SongInfo> info = Probe(temp->path());
  if (!info) return Fail("the song: " + info.error().substr(info.error().find(':') + 2));
  return info;
}

Result<std::vector<uint8_t>> WmaEncoder::MakeSong(const std::string& path) {
  Result<Decoder> d = OpenDecoder(path);
  if (!d) return Fail(d.error());
  const std::string container = d->format->iformat->name;
  const std::string codec = d->codec->codec->name;
  SongInfo info;
  info.container = container;
  info.codec = codec;
  // The decoder was opened only to learn these two names. Keeping the original bytes avoids a
  // second lossy coding.
  if (info.isWma()) return ReadWholeFile(path);
  return Encode(path);
}

Result<std::vector<uint8_t>> WmaEncoder::Encode(const std::string& path) {
  Result<Decoder> d = OpenDecoder(path);
  if (!d) return Fail(d.error());

  // Declared before the output context, so on an early return the context closes the file before
  // the temporary is destroyed.
  Result<TempFile> temp = TempFile::Create(".wma");
  if (!temp) return Fail(temp.error());
  AVFormatContext* rawOut = nullptr;
  int err = avformat_alloc_output_context2(&rawOut, nullptr, "asf", temp->path().c_str());
  if (err < 0 || !rawOut) return Fail("cannot set up the ASF writer (" + AvError(err) + ")");
  OutputPtr out(rawOut);
  const AVCodec* wma = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  if (!wma) return Fail("this FFmpeg has no wmav2 encoder");
  CodecPtr enc(avcodec_alloc_context3(wma));
  if (!enc) return Fail("out of memory");
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->sample_rate = kSampleRate;
  av_channel_layout_default(&enc->ch_layout, kChannels);
  enc->bit_rate = kBitRate;
  // One unit per sample, so pts below is a plain sample count.
  enc->time_base = AVRational{1, kSampleRate};
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((err = avcodec_open2(enc.get(), wma, nullptr)) < 0)
    return Fail("cannot open the wmav2 encoder (" + AvError(err) + ")");
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (!stream) return Fail("out of memory");
  if ((err = avcodec_parameters_from_context(stream->codecpar, enc.get())) < 0)
    return Fail("cannot describe the song stream (" + AvError(err) + ")");
  stream->time_base = enc->time_base;
  if ((err = avio_open(&out->pb, temp->path().c_str(), AVIO_FLAG_WRITE)) < 0)
    return Fail(temp->path() + ": cannot create (" + AvError(err) + ")");
  if ((err = avformat_write_header(out.get(), nullptr)) < 0)
    return Fail("cannot write the ASF header (" + AvError(err) + ")");

  SwrContext* rawSwr = nullptr;
  err = swr_alloc_set_opts2(&rawSwr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                            &d->codec->ch_layout, d->codec->sample_fmt, d->codec->sample_rate, 0,
                            nullptr);
  std::unique_ptr<SwrContext, SwrFree> swr(rawSwr);
  if (err < 0 || !swr || (err = swr_init(swr.get())) < 0)
    return Fail(path + ": cannot convert its samples (" + AvError(err) + ")");
  // Decoded frames come in whatever length the source uses, while the encoder wants a fixed one;
  // the queue joins the two.
  std::unique_ptr<AVAudioFifo, FifoFree> fifo(
      av_audio_fifo_alloc(enc->sample_fmt, kChannels, enc->frame_size));
  PacketPtr packet(av_packet_alloc());
  if (!fifo || !packet) return Fail("out of memory");

  const int frameSize = enc->frame_size > 0 ? enc->frame_size : 2048;
  // 1800 * 44100 = 79,380,000 samples, counted after resampling.
  const int64_t maxSamples = int64_t{kMaxSeconds} * kSampleRate;
  int64_t pts = 0;

  auto writePackets = [&]() -> std::string {
    for (;;) {
      int e = avcodec_receive_packet(enc.get(), packet.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return {};
      if (e < 0) return "the encoder failed (" + AvError(e) + ")";
      // Writing the header may have changed the stream's time base; in milliseconds, for example,
      // sample 44100 becomes 1000.
      av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      e = av_interleaved_write_frame(out.get(), packet.get());
      if (e < 0) return "cannot write the song (" + AvError(e) + ")";
    }
  };
  // Encodes whole frames from the queue; with flush, pads the last one with silence.
  auto encodeQueued = [&](bool flush) -> std::string {
    // With 2048-sample frames and 5000 queued, two frames are encoded and 904 samples stay. With
    // flush these make a third frame, filled up with 1144 samples of silence.
    while (av_audio_fifo_size(fifo.get()) >= frameSize ||
           (flush && av_audio_fifo_size(fifo.get()) > 0)) {
      FramePtr f(av_frame_alloc());
      if (!f) return "out of memory";
      f->nb_samples = frameSize;
      f->format = enc->sample_fmt;
      f->sample_rate = enc->sample_rate;
      if (av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0 ||
          av_frame_get_buffer(f.get(), 0) < 0)
        return "out of memory";
      // Silence goes in first because the read may return fewer samples than asked for; only a
      // negative result is an error.
      av_samples_set_silence(f->data, 0, frameSize, kChannels, enc->sample_fmt);
      if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(f->data), frameSize) < 0)
        return "cannot queue samples";
      f->pts = pts;
      pts += frameSize;
      int e = avcodec_send_frame(enc.get(), f.get());
      if (e < 0) return "the encoder refused a frame (" + AvError(e) + ")";
      if (std::string why = writePackets(); !why.empty()) return why;
    }
    return {};
  };
  // A null input with no samples draws out what the resampler still holds. The room asked for is
  // an upper limit, so got may be smaller.
  auto convert = [&](const uint8_t** in, int inSamples) -> std::string {
    const int room = swr_get_out_samples(swr.get(), inSamples);
    if (room < 0) return "cannot convert samples";
    if (room == 0) return {};
    FramePtr f(av_frame_alloc());
    if (!f) return "out of memory";
    f->nb_samples = room;
    f->format = enc->sample_fmt;
    if (av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0 ||
        av_frame_get_buffer(f.get(), 0) < 0)
      return "out of memory";
    const int got = swr_convert(swr.get(), f->data, room, in, inSamples);
    if (got < 0) return "cannot convert samples";
    // pts counts samples already given to the encoder, so adding the queue and the new ones gives
    // the song's length so far. With pts at 79,378,432 and 1000 queued, 568 more fit and 569 are
    // refused. The returned text also ends DecodeAll, so the rest of a long file is not decoded.
    if (pts + av_audio_fifo_size(fifo.get()) + got > maxSamples)
      return "the song is longer than " + std::to_string(kMaxSeconds / 60) + " minutes";
    if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(f->data), got) < got)
      return "out of memory";
    return encodeQueued(false);
  };

  Result<int64_t> decoded = DecodeAll(d.value(), path, [&](const AVFrame* frame) {
    // extended_data also reaches the planes beyond the eighth, which data cannot hold for planar
    // sound with many channels.
    return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  });
  if (!decoded) return Fail(decoded.error());
  if (decoded.value() == 0) return Fail(path + ": holds no audio samples");
  // The order matters: first the resampler's remainder, then the part-filled last frame, then the
  // encoder's own delayed packets. Ending the encoder sooner would make it refuse the rest.
  if (std::string why = convert(nullptr, 0); !why.empty()) return Fail(path + ": " + why);
  if (std::string why = encodeQueued(true); !why.empty()) return Fail(path + ": " + why);
  avcodec_send_frame(enc.get(), nullptr);
  if (std::string why = writePackets(); !why.empty()) return Fail(path + ": " + why);
  if ((err = av_write_trailer(out.get())) < 0)
    return Fail("cannot finish the ASF file (" + AvError(err) + ")");
  // Closing writes out buffered bytes, so the read below sees the whole file.
  avio_closep(&out->pb);
  return temp->Read();
}
