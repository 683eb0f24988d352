/*
 * Decodes one audio stream of a file through FFmpeg into interleaved 16-bit frames at a chosen
 * rate, mono or stereo. Read drains pending_ and calls DecodeMore when it is empty; DecodeMore
 * feeds packets to the codec and passes decoded frames to Convert, which resamples them into
 * pending_. Positions and totals count output frames, so they depend on the current rate. A format
 * change or a seek discards pending_ and builds a new resampler.
 */
#include "player/engine/ffmpeg/FfmpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// What the engine plays: plain PCM (as RIFF WAV carries it) and MPEG audio.
bool IsSupportedCodec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
      return true;
    default:
      return false;
  }
}

constexpr int kMaxRate = 384000;
constexpr int kMaxSourceChannels = 8;

}  // namespace

Result<std::unique_ptr<FfmpegDecoder>> FfmpegDecoder::Open(const std::string& path) {
  std::unique_ptr<FfmpegDecoder> d(new FfmpegDecoder());
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    return Fail("cannot open the input " + path);
  }
  // The decoder takes over the context here, so the failure returns below need no cleanup of their
  // own.
  d->format_.reset(format);
  if (avformat_find_stream_info(format, nullptr) < 0) {
    return Fail("no stream information in " + path);
  }
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return Fail("no audio stream in " + path);
  d->stream_ = stream;
  const AVCodecParameters* par = d->format_->streams[stream]->codecpar;
  if (!IsSupportedCodec(par->codec_id)) {
    return Fail(std::string("unsupported audio coding ") + avcodec_get_name(par->codec_id) +
                " in " + path);
  }
  if (par->sample_rate <= 0 || par->sample_rate > kMaxRate || par->ch_layout.nb_channels <= 0 ||
      par->ch_layout.nb_channels > kMaxSourceChannels) {
    return Fail("unusable rate or channel count in " + path);
  }
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return Fail("no decoder for " + path);
  Result<AvAudio::CodecPtr> opened = AvAudio::OpenDecoder(*codec, *format->streams[stream], path);
  if (!opened) return Fail(opened.error());
  d->codec_ = opened.take();
  Result<AvAudio::Buffers> buffers = AvAudio::AllocateBuffers();
  if (!buffers) return Fail(buffers.error());
  d->packet_ = std::move(buffers->packet);
  d->frame_ = std::move(buffers->frame);
  d->sourceRate_ = par->sample_rate;
  d->sourceChannels_ = par->ch_layout.nb_channels;

  const AVStream* st = d->format_->streams[stream];
  // The stream's duration is in its own time base: 441000 units of 1/44100 are 10 seconds. The
  // container's, used as a fallback, is in AV_TIME_BASE units.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    d->durationSeconds_ = st->duration * av_q2d(st->time_base);
  } else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0) {
    d->durationSeconds_ = static_cast<double>(d->format_->duration) / AV_TIME_BASE;
  }
  // Needs codec_ in place, since the resampler is set up from it. A source of six channels starts
  // out as stereo.
  if (!d->SetOutputFormat(d->sourceRate_, std::min(d->sourceChannels_, 2))) {
    return Fail("cannot convert the audio of " + path);
  }
  return d;
}

FfmpegDecoder::~FfmpegDecoder() = default;

bool FfmpegDecoder::SetOutputFormat(int rate, int channels) {
  if (rate <= 0 || rate > kMaxRate || (channels != 1 && channels != 2)) return false;
  // Asking for the current format again keeps the frames already converted and the resampler's
  // state.
  if (swr_ && rate == outRate_ && channels == outChannels_) return true;
  const int oldRate = outRate_;
  outRate_ = rate;
  outChannels_ = channels;
  // Keeps the same moment in the song: frame 441000 at 44100 Hz becomes 480000 at 48000 Hz.
  if (oldRate > 0 && oldRate != rate) position_ = position_ * rate / oldRate;
  // These samples are in the old rate and channel count and cannot be mixed with new ones.
  pending_.clear();
  pendingRead_ = 0;
  return BuildResampler();
}

bool FfmpegDecoder::BuildResampler() {
  // Dropped first, so after a failure swr_ is null and SetOutputFormat does not mistake the same
  // format for one already set up.
  swr_.reset();
  AvAudio::ToS16 conversion;
  conversion.inLayout = &codec_->ch_layout;
  conversion.inFormat = codec_->sample_fmt;
  conversion.inRate = codec_->sample_rate;
  conversion.outChannels = outChannels_;
  conversion.outRate = outRate_;
  conversion.monoAtFullLevel = true;
  Result<AvAudio::ConverterPtr> made = AvAudio::MakeConverter(conversion);
  if (!made) return false;
  swr_ = made.take();
  return true;
}

int64_t FfmpegDecoder::totalFrames() const {
  return static_cast<int64_t>(std::llround(durationSeconds_ * outRate_));
}

void FfmpegDecoder::Convert(const AVFrame* frame) {
  // Removes what Read has consumed before appending, so pending_ does not grow with the length of
  // the song.
  if (pendingRead_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(pendingRead_));
    pendingRead_ = 0;
  }
  // A null frame drains the samples that the resampler still holds back.
  const int inSamples = frame ? frame->nb_samples : 0;
  // An upper bound that includes samples buffered in the resampler; pending_ grows by it and is
  // then cut to what was really written.
  const int room = swr_get_out_samples(swr_.get(), inSamples);
  if (room <= 0) return;
  const size_t old = pending_.size();
  pending_.resize(old + static_cast<size_t>(room) * outChannels_);
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending_.data() + old)};
  const int got =
      swr_convert(swr_.get(), outPlanes, room,
                  frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
  // An error code from swr_convert counts as zero frames, which restores the earlier size.
  pending_.resize(old + static_cast<size_t>(std::max(got, 0)) * outChannels_);

  if (seekTargetSeconds_ >= 0 && frame && frame->pts != AV_NOPTS_VALUE) {
    // Drop the part of this frame that lies before the seek target.
    const AVStream* st = format_->streams[stream_];
    const double start = frame->pts * av_q2d(st->time_base);
    const double end = start + static_cast<double>(inSamples) / codec_->sample_rate;
    const size_t have = (pending_.size() - old) / outChannels_;
    size_t drop = 0;
    // The whole frame lies before the target: all of its output goes, and the target stays set for
    // the next frame.
    if (end <= seekTargetSeconds_) {
      drop = have;
    } else {
      if (start < seekTargetSeconds_) {
        // With a target of 10.00 s, a frame starting at 9.99 s and 48000 Hz output, 480 frames are
        // dropped. The resampler may have delivered fewer, hence the limit.
        drop = std::min(have,
                        static_cast<size_t>(std::llround((seekTargetSeconds_ - start) * outRate_)));
      }
      seekTargetSeconds_ = -1;
    }
    pending_.erase(pending_.begin() + static_cast<ptrdiff_t>(old),
                   pending_.begin() + static_cast<ptrdiff_t>(old + drop * outChannels_));
  } else if (frame) {
    // A frame without a timestamp cannot be placed, so trimming is given up and playback starts
    // with it.
    seekTargetSeconds_ = -1;
  }
}

// Returns true after one converted frame or the resampler's tail, even if that added nothing to
// pending_; false means the stream has ended.
bool FfmpegDecoder::DecodeMore() {
  if (ended_) return false;
  for (;;) {
    // Output is asked for before input, since one packet may yield several frames; EAGAIN is the
    // codec's request for more.
    const int r = avcodec_receive_frame(codec_.get(), frame_.get());
    if (r == 0) {
      Convert(frame_.get());
      av_frame_unref(frame_.get());
      return true;
    }
    if (r == AVERROR_EOF) {
      // The first end-of-stream answer still yields the resampler's tail; the next call gets the
      // same answer and sets ended_.
      if (!flushed_) {
        flushed_ = true;
        Convert(nullptr);  // the resampler's tail
        return true;
      }
      ended_ = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      // A broken decoder state ends the stream; what decoded so far stays.
      ended_ = true;
      return false;
    }
    if (inputDone_) {
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    const int rd = av_read_frame(format_.get(), packet_.get());
    if (rd < 0) {
      inputDone_ = true;
      // A null packet tells the codec that no more input comes, so it releases its delayed frames
      // and then reports the end. A read error is handled like the end of the file.
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      // A damaged packet is skipped; decoding goes on with the next one.
      avcodec_send_packet(codec_.get(), packet_.get());
    }
    // Also releases packets of other streams, which were read but not decoded.
    av_packet_unref(packet_.get());
  }
}

int FfmpegDecoder::Read(int16_t* out, int maxFrames) {
  int done = 0;
  while (done < maxFrames) {
    const size_t available = (pending_.size() - pendingRead_) / outChannels_;
    // Checked again after each DecodeMore, because a frame trimmed away after a seek leaves
    // nothing to copy.
    if (available == 0) {
      if (!DecodeMore()) break;
      continue;
    }
    const size_t n = std::min(available, static_cast<size_t>(maxFrames - done));
    std::memcpy(out + static_cast<size_t>(done) * outChannels_, pending_.data() + pendingRead_,
                n * outChannels_ * sizeof(int16_t));
    // pendingRead_ counts samples, not frames: 100 stereo frames advance it by 200.
    pendingRead_ += n * outChannels_;
    done += static_cast<int>(n);
  }
  position_ += done;
  return done;
}

bool FfmpegDecoder::Seek(int64_t frame) {
  if (frame < 0) frame = 0;
  const int64_t total = totalFrames();
  // The upper limit applies only when a length is known.
  if (total > 0 && frame > total) frame = total;
  const double seconds = static_cast<double>(frame) / outRate_;
  const AVStream* st = format_->streams[stream_];
  const int64_t ts = static_cast<int64_t>(seconds / av_q2d(st->time_base));
  // Seeking backward lands at or before the target, and Convert then trims up to it. The second
  // try also accepts places that are not key frames. If both fail, position_ and pending_ are
  // unchanged.
  if (av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
    return false;
  }
  // Clears the codec's old frames and its end-of-input state; with the flags reset below, a song
  // that has ended can play again.
  avcodec_flush_buffers(codec_.get());
  pending_.clear();
  pendingRead_ = 0;
  inputDone_ = false;
  flushed_ = false;
  ended_ = false;
  // Kept in seconds, so it can be compared with frame timestamps whatever the output rate.
  seekTargetSeconds_ = seconds;
  position_ = frame;
  // A new resampler carries over no samples from the place before the seek.
  return BuildResampler();
}
