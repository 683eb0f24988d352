/*
 * Encodes pictures and 16-bit sound into one container file through FFmpeg. Create opens the
 * picture encoder, the sound encoder and then the file, because the header describes both streams.
 * AddFrame converts the changed areas and sends the picture; AddAudio resamples into a queue that
 * EncodeQueuedAudio cuts into encoder-sized frames. Both paths end in Drain, which moves packets
 * to the muxer through one shared packet. Finish comes last: it empties resampler, queue and
 * encoders, then closes and commits the file.
 */
#include "tools/mixpack/VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>

#include "platform/FileOps.h"
#include "tools/mixpack/Yuv420.h"

namespace {

// Container names, as FFmpeg's muxers are called.
constexpr char kMp4[] = "mp4";
constexpr char kMatroska[] = "matroska";
constexpr char kWebm[] = "webm";

// libx264: its quick search, with the macroblock tree of the slower presets
// kept (the still face then costs almost nothing): a quarter faster than
// "veryfast" for a tenth more bits, many times real time on one core.
constexpr char kX264Preset[] = "superfast";
constexpr char kX264Params[] = "mbtree=1:rc-lookahead=10";
constexpr char kX264Quality[] = "20";  // constant rate factor
// libvpx: its real-time mode; quality by constant quantizer, no bit-rate target.
constexpr char kVp9Deadline[] = "realtime";
constexpr char kVp9Speed[] = "8";
constexpr char kVp9Quality[] = "32";
// FFmpeg's AAC encoder: its default search for the best coding costs more than
// the whole picture does; the fast one sounds as good at this bit rate.
constexpr char kAacCoder[] = "fast";
// MPEG-4 part 2, when there is no libx264: a fixed quantizer.
constexpr int kMpeg4Quantizer = 3;

// The folder is cut off first, so a dot in its name does not count. Clip.MP4 gives mp4; a name
// without a dot gives an empty string.
std::string Extension(const std::string& path) {
  const std::string name = FileOps::NameOf(path);
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

const char* ContainerFor(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "mp4") return kMp4;
  if (ext == "mkv") return kMatroska;
  if (ext == "webm") return kWebm;
  return nullptr;
}

const AVCodec* FirstEncoder(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  return nullptr;
}

// The song's rate when the encoder takes it, else the lowest it takes above
// that (or, with none above, its highest).
int RateFor(const AVCodec& codec, int songRate) {
  if (!codec.supported_samplerates) return songRate;
  // With 48000, 24000 and 16000 on offer, a 44100 song gets 48000 from above, and a 96000 song
  // gets 48000 from highest. The list ends with a zero and need not be sorted.
  int above = 0, highest = 0;
  for (const int* r = codec.supported_samplerates; *r; ++r) {
    if (*r == songRate) return songRate;
    if (*r > songRate && (above == 0 || *r < above)) above = *r;
    highest = std::max(highest, *r);
  }
  return above ? above : highest;
}

void FreeFifo(AVAudioFifo* fifo) {
  if (fifo) av_audio_fifo_free(fifo);
}

}  // namespace

// Owns the container context, and through it the two streams. The file handle is closed first,
// since avformat_free_context does not do it; after Finish it is already null.
struct VideoWriter::Output {
  AVFormatContext* format = nullptr;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  ~Output() {
    if (!format) return;
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};

bool VideoWriter::IsVideoName(const std::string& path) {
  return ContainerFor(path) != nullptr;
}

// Rounds both sides up to even, as 4:2:0 needs: 641 becomes 642, 640 stays 640. settings_ keeps
// the caller's size, which AddFrame checks frames against.
VideoWriter::VideoWriter(AtomicFile file, const Settings& settings)
    : file_(std::move(file)),
      settings_(settings),
      width_((settings.width + 1) & ~1),
      height_((settings.height + 1) & ~1),
      out_(std::make_unique<Output>()),
      fifo_(nullptr, &FreeFifo) {}

// Stands here because Output is complete only in this file. Members go in reverse order of
// declaration, so out_ closes its file handle before file_ is destroyed.
VideoWriter::~VideoWriter() = default;

Failure VideoWriter::Failed(const std::string& what, int err) {
  return Fail(file_.target() + ": " + what + " (" + AvAudio::ErrorText(err) + ")");
}

Result<std::unique_ptr<VideoWriter>> VideoWriter::Create(AtomicFile file,
                                                         const Settings& settings) {
  const char* container = ContainerFor(file.target());
  if (!container) return Fail(file.target() + ": not a .mp4, .mkv or .webm name");
  if (file.tempPath().empty()) return Fail(file.target() + ": the temporary file has no name");
  if (settings.width <= 0 || settings.height <= 0 || settings.songRate <= 0 ||
      settings.songChannels <= 0)
    return Fail(file.target() + ": no picture or no sound to write");
  std::unique_ptr<VideoWriter> writer(new VideoWriter(std::move(file), settings));
  av_log_set_level(AV_LOG_ERROR);
  // The muxer writes the temporary; its own name (not its extension) picks the container.
  int err = avformat_alloc_output_context2(&writer->out_->format, nullptr, container,
                                           writer->file_.tempPath().c_str());
  if (err < 0 || !writer->out_->format) return writer->Failed("cannot set up the container", err);
  if (Status r = writer->OpenVideo(container); !r) return Fail(r.error());
  if (Status r = writer->OpenAudio(container); !r) return Fail(r.error());
  if (Status r = writer->OpenFile(); !r) return Fail(r.error());
  return writer;
}

Status VideoWriter::OpenVideo(const std::string& container) {
  const bool webm = container == kWebm;
  const AVCodec* codec = webm ? FirstEncoder({"libvpx-vp9"}) : FirstEncoder({"libx264", "mpeg4"});
  if (!codec)
    return Fail(file_.target() + ": this FFmpeg has no " + (webm ? "VP9" : "H.264 or MPEG-4") +
                " encoder");
  video_.reset(avcodec_alloc_context3(codec));
  if (!video_) return Fail("out of memory");
  AVCodecContext* v = video_.get();
  v->width = width_;
  v->height = height_;
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so a frame's number serves as its timestamp: frame 100 starts at 100 *
  // 3/100 = 3 s.
  v->time_base = AVRational{kTickNumerator, kTickDenominator};
  v->framerate = AVRational{kTickDenominator, kTickNumerator};
  v->sample_aspect_ratio = AVRational{1, 1};
  v->gop_size = kKeyFrameInterval;
  // These tags must match what Yuv420::Convert produces; with others a player would show shifted
  // colours.
  v->color_range = AVCOL_RANGE_MPEG;
  v->colorspace = AVCOL_SPC_SMPTE170M;
  v->color_primaries = AVCOL_PRI_SMPTE170M;
  v->color_trc = AVCOL_TRC_SMPTE170M;
  // Such containers keep the codec's headers once, in the stream description. The flag has to be
  // set before avcodec_open2, which then puts them in extradata for
  // avcodec_parameters_from_context to copy.
  if (out_->format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (codec->id == AV_CODEC_ID_H264) {
    av_dict_set(&options, "preset", kX264Preset, 0);
    av_dict_set(&options, "x264-params", kX264Params, 0);
    av_dict_set(&options, "crf", kX264Quality, 0);
  } else if (codec->id == AV_CODEC_ID_VP9) {
    // With a bit rate above zero libvpx would treat crf as a limit within that rate, not as
    // constant quality.
    v->bit_rate = 0;
    av_dict_set(&options, "deadline", kVp9Deadline, 0);
    av_dict_set(&options, "cpu-used", kVp9Speed, 0);
    av_dict_set(&options, "crf", kVp9Quality, 0);
    av_dict_set(&options, "row-mt", "1", 0);
  } else {
    // global_quality is in lambda units: FF_QP2LAMBDA is 118, so quantizer 3 becomes 354.
    v->flags |= AV_CODEC_FLAG_QSCALE;
    v->global_quality = FF_QP2LAMBDA * kMpeg4Quantizer;
  }
  const int err = avcodec_open2(v, codec, &options);
  av_dict_free(&options);
  if (err < 0) return Failed(std::string("cannot open the ") + codec->name + " encoder", err);
  out_->video = avformat_new_stream(out_->format, nullptr);
  if (!out_->video) return Fail("out of memory");
  if (const int e = avcodec_parameters_from_context(out_->video->codecpar, v); e < 0)
    return Failed("cannot describe the video stream", e);
  // Only a request: avformat_write_header may choose another time base, which is why Drain
  // rescales.
  out_->video->time_base = v->time_base;
  out_->video->avg_frame_rate = v->framerate;

  picture_.reset(av_frame_alloc());
  if (!picture_) return Fail("out of memory");
  picture_->format = v->pix_fmt;
  picture_->width = width_;
  picture_->height = height_;
  if (const int e = av_frame_get_buffer(picture_.get(), 0); e < 0)
    return Failed("cannot make a picture buffer", e);
  // padded_ stays empty for an even size, and AddFrame goes by that. Otherwise it starts filled
  // with the pad colour, and only the frame's own pixels are copied over it later.
  if (width_ != settings_.width || height_ != settings_.height)
    padded_ = Surface::Create(width_, height_, RowOrder::TopDown, settings_.pad & 0xFFFFFFu).take();
  return Ok();
}

Status VideoWriter::OpenAudio(const std::string& container) {
  const AVCodec* codec =
      container == kWebm ? FirstEncoder({"libopus", "libvorbis"}) : FirstEncoder({"aac"});
  if (!codec) return Fail(file_.target() + ": this FFmpeg has no encoder for the sound");
  audio_.reset(avcodec_alloc_context3(codec));
  if (!audio_) return Fail("out of memory");
  AVCodecContext* a = audio_.get();
  a->sample_rate = RateFor(*codec, settings_.songRate);
  a->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&a->ch_layout, std::min(settings_.songChannels, kMaxAudioChannels));
  a->bit_rate = codec->id == AV_CODEC_ID_AAC ? kAacBitRate : kOpusBitRate;
  a->time_base = AVRational{1, a->sample_rate};
  if (out_->format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (codec->id == AV_CODEC_ID_AAC) av_dict_set(&options, "aac_coder", kAacCoder, 0);
  int err = avcodec_open2(a, codec, &options);
  av_dict_free(&options);
  if (err < 0) return Failed(std::string("cannot open the ") + codec->name + " encoder", err);
  out_->audio = avformat_new_stream(out_->format, nullptr);
  if (!out_->audio) return Fail("out of memory");
  if ((err = avcodec_parameters_from_context(out_->audio->codecpar, a)) < 0)
    return Failed("cannot describe the audio stream", err);
  out_->audio->time_base = a->time_base;
  const bool anySize =
      (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || a->frame_size <= 0;
  audioFrameSize_ = anySize ? 1024 : a->frame_size;

  // The input side keeps the song's full channel count, so a 6-channel song is mixed down to the
  // encoder's 2 rather than misread.
  AVChannelLayout in{};
  av_channel_layout_default(&in, settings_.songChannels);
  SwrContext* made = nullptr;
  err = swr_alloc_set_opts2(&made, &a->ch_layout, a->sample_fmt, a->sample_rate, &in,
                            AV_SAMPLE_FMT_S16, settings_.songRate, 0, nullptr);
  av_channel_layout_uninit(&in);
  resampler_.reset(made);
  if (err >= 0) err = swr_init(resampler_.get());
  if (err < 0) return Failed("cannot convert the song's samples", err);
  fifo_.reset(av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, audioFrameSize_));
  sound_.reset(av_frame_alloc());
  // Drain uses this packet for video as well, so the sound has to be opened before the first
  // AddFrame.
  packet_.reset(av_packet_alloc());
  if (!fifo_ || !sound_ || !packet_) return Fail("out of memory");
  return Ok();
}

Status VideoWriter::OpenFile() {
  AVFormatContext* f = out_->format;
  int err = avio_open(&f->pb, file_.tempPath().c_str(), AVIO_FLAG_WRITE);
  if (err < 0) return Failed("cannot write", err);
  AVDictionary* options = nullptr;
  // The index first, so a player can start before the whole file is there.
  if (f->oformat == av_guess_format(kMp4, nullptr, nullptr))
    av_dict_set(&options, "movflags", "+faststart", 0);
  err = avformat_write_header(f, &options);
  av_dict_free(&options);
  if (err < 0) return Failed("cannot write the container's header", err);
  return Ok();
}

// At 44100 each video frame spans 1323 sample frames. At 22050 it is 661.5: one frame gives 662,
// two give 1323, so counting from the start keeps rounding from piling up.
int64_t VideoWriter::SongFramesFor(int64_t videoFrames) const {
  return av_rescale(videoFrames, int64_t{settings_.songRate} * kTickNumerator, kTickDenominator);
}

const char* VideoWriter::videoCodecName() const {
  return video_ ? video_->codec->name : "";
}

const char* VideoWriter::audioCodecName() const {
  return audio_ ? audio_->codec->name : "";
}

// Empties the encoder after a send. EAGAIN means it wants more input, normal while it looks ahead;
// AVERROR_EOF means the flush in Finish has run dry. Both count as success.
Status VideoWriter::Drain(AVCodecContext* codec, int stream) {
  AVStream* s = out_->format->streams[stream];
  for (;;) {
    int err = avcodec_receive_packet(codec, packet_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return Ok();
    if (err < 0) return Failed(std::string("the ") + codec->codec->name + " encoder failed", err);
    // Timestamps leave the encoder in its own time base. If the stream's is 1/1000, video tick 2
    // at 3/100 becomes 60.
    av_packet_rescale_ts(packet_.get(), codec->time_base, s->time_base);
    packet_->stream_index = stream;
    // Takes over the packet's data and leaves packet_ blank for the next round. Packets are held
    // back until both streams can be written in time order.
    if ((err = av_interleaved_write_frame(out_->format, packet_.get())) < 0)
      return Failed("cannot write", err);
  }
}

Status VideoWriter::AddFrame(const Surface& frame, const std::vector<Rect>& changed) {
  if (frame.width() != settings_.width || frame.height() != settings_.height)
    return Fail(file_.target() + ": a frame of another size");
  std::vector<Rect> areas = changed;
  if (framesWritten_ == 0) areas = {Rect{0, 0, width_, height_}};
  const Surface* source = &frame;
  if (!padded_.empty()) {
    for (const Rect& area : areas) {
      // Cut to the frame's own size: with a 641-pixel frame and an area reaching 642, x1 is 641
      // and the pad column at 641 stays untouched.
      const int x0 = std::max(area.left, 0), x1 = std::min(area.right, frame.width());
      for (int y = std::max(area.top, 0); y < std::min(area.bottom, frame.height()); ++y) {
        if (x1 > x0)
          std::copy(frame.RowFromTop(y) + x0, frame.RowFromTop(y) + x1, padded_.RowFromTop(y) + x0);
      }
    }
    source = &padded_;
  }
  // The encoder may still hold the last picture: write into one of our own then.
  int err = av_frame_make_writable(picture_.get());
  if (err < 0) return Failed("cannot make a picture buffer", err);
  Yuv420::Planes planes;
  for (int i = 0; i < 3; ++i) {
    planes.data[i] = picture_->data[i];
    planes.stride[i] = picture_->linesize[i];
  }
  // Areas outside the list keep the picture before, since av_frame_make_writable copies the old
  // content into any new buffer. A changed rectangle missing from the list would stay stale in the
  // video.
  for (const Rect& area : areas) Yuv420::Convert(*source, area, planes);
  picture_->pts = framesWritten_++;
  if ((err = avcodec_send_frame(video_.get(), picture_.get())) < 0)
    return Failed("the video encoder refused a frame", err);
  return Drain(video_.get(), out_->video->index);
}

Status VideoWriter::AddAudio(const uint8_t* pcm, int frames) {
  const int room = swr_get_out_samples(resampler_.get(), frames);
  if (room < 0) return Failed("cannot convert the song's samples", room);
  if (room == 0) return Ok();
  AvAudio::FramePtr converted(av_frame_alloc());
  if (!converted) return Fail("out of memory");
  converted->nb_samples = room;
  converted->format = audio_->sample_fmt;
  if (av_channel_layout_copy(&converted->ch_layout, &audio_->ch_layout) < 0 ||
      av_frame_get_buffer(converted.get(), 0) < 0)
    return Fail("out of memory");
  // Interleaved samples lie in one plane, whatever the channel count. A null pcm, as Finish passes
  // it, makes swr_convert hand out its remaining samples.
  const uint8_t* in[1] = {pcm};
  const int got = swr_convert(resampler_.get(), converted->data, room, pcm ? in : nullptr, frames);
  if (got < 0) return Failed("cannot convert the song's samples", got);
  if (got > 0 &&
      av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), got) < got)
    return Fail("out of memory");
  return EncodeQueuedAudio(false);
}

// Cuts the queue into frames of audioFrameSize_. With 1024, a first 1323 samples send one frame
// and leave 299; the next 1323 make 1622 and leave 598. With flush the rest is sent too, and the
// loop ends at an empty queue.
Status VideoWriter::EncodeQueuedAudio(bool flush) {
  AVCodecContext* a = audio_.get();
  const bool shortLast = (a->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  for (;;) {
    const int queued = av_audio_fifo_size(fifo_.get());
    if (queued < audioFrameSize_ && !(flush && queued > 0)) return Ok();
    const int take = std::min(queued, audioFrameSize_);
    AVFrame* f = sound_.get();
    // Drops only this reference: the encoder may still hold the last frame's buffer, so each frame
    // gets a new one.
    av_frame_unref(f);
    // A short last frame where the encoder takes one; else silence fills it.
    f->nb_samples = take < audioFrameSize_ && shortLast ? take : audioFrameSize_;
    f->format = a->sample_fmt;
    f->sample_rate = a->sample_rate;
    if (av_channel_layout_copy(&f->ch_layout, &a->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
      return Fail("out of memory");
    // Has to come before the read, which overwrites the first take samples and leaves silence
    // behind them.
    av_samples_set_silence(f->data, 0, f->nb_samples, a->ch_layout.nb_channels, a->sample_fmt);
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->data), take) < take)
      return Fail(file_.target() + ": cannot queue the song's samples");
    f->pts = audioPts_;
    // Counted in samples, since the time base is 1 over the rate. Silence added at the end counts
    // too.
    audioPts_ += f->nb_samples;
    if (const int err = avcodec_send_frame(a, f); err < 0)
      return Failed("the audio encoder refused the samples", err);
    if (Status r = Drain(a, out_->audio->index); !r) return r;
  }
}

// The order matters: the resampler feeds the queue, the queue feeds the encoder, and the trailer
// must follow the last packet. A failed step returns before Commit.
Status VideoWriter::Finish() {
  if (Status r = AddAudio(nullptr, 0); !r) return r;  // what the resampler holds back
  if (Status r = EncodeQueuedAudio(true); !r) return r;
  for (AVCodecContext* codec : {video_.get(), audio_.get()}) {
    const int stream = codec == video_.get() ? out_->video->index : out_->audio->index;
    // A null frame ends the input and makes the encoder release what it held back. AVERROR_EOF
    // means the input had already been ended, so it is no failure.
    if (const int err = avcodec_send_frame(codec, nullptr); err < 0 && err != AVERROR_EOF)
      return Failed("cannot end a stream", err);
    if (Status r = Drain(codec, stream); !r) return r;
  }
  if (const int err = av_write_trailer(out_->format); err < 0)
    return Failed("cannot finish the file", err);
  // Closing flushes the last buffered bytes, so a full disk may show only here, before Commit. It
  // also nulls pb, so ~Output does not close it again.
  if (const int err = avio_closep(&out_->format->pb); err < 0) return Failed("cannot write", err);
  return file_.Commit();
}
