#include "converter/SongReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "converter/AsfLayout.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "platform/media/AvAudio.h"

namespace {

constexpr int kIoBufferSize = 64 * 1024;

std::string AvError(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// FFmpeg's WMA decoders report a bad packet as a bare -1, which reads as EPERM.
std::string DecodeError(int err) {
  return AvAudio::ErrorText(err);
}

// What is wrong with a whole header that the demuxer refuses. Its parser too
// answers most faults with a bare -1.
std::string HeaderError(int err) {
  if (err == AVERROR(EPERM) || err == AVERROR_INVALIDDATA || err == AVERROR_EOF)
    return "damaged header";
  return AvError(err);
}

}  // namespace

// The byte source behind FFmpeg's I/O context is our own (a file descriptor or
// a block of memory): no protocol is ever opened, so a song cannot make the
// converter reach for the network or for other files.
struct SongReader::State {
  int fd = -1;
  const uint8_t* memory = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;

  AVIOContext* io = nullptr;
  AvAudio::FormatPtr format;
  AvAudio::CodecPtr codec;
  AvAudio::ConverterPtr swr;
  AvAudio::PacketPtr packet;
  AvAudio::FramePtr frame;
  int stream = -1;
  int swrInputFormat = AV_SAMPLE_FMT_NONE;  // the decoder format swr was set up for
  bool flushSent = false;
  bool ended = false;
  std::vector<uint8_t> pcm;
  AsfLayout layout;
  std::string shortfall;  // set when the demuxer met the end of a file cut short

  ~State() {
    // The input goes before the I/O context it reads through.
    format.reset();
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (fd >= 0) ::close(fd);
  }

  static int Read(void* opaque, uint8_t* buf, int bufSize) {
    auto* s = static_cast<State*>(opaque);
    if (s->memory) {
      const uint64_t left = s->size - s->pos;
      if (left == 0) return AVERROR_EOF;
      const size_t n = left < static_cast<uint64_t>(bufSize) ? static_cast<size_t>(left)
                                                             : static_cast<size_t>(bufSize);
      std::memcpy(buf, s->memory + s->pos, n);
      s->pos += n;
      return static_cast<int>(n);
    }
    for (;;) {
      const ssize_t n = ::read(s->fd, buf, static_cast<size_t>(bufSize));
      if (n > 0) {
        s->pos += static_cast<uint64_t>(n);
        return static_cast<int>(n);
      }
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<State*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(s->size);
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
      case SEEK_SET:
        target = offset;
        break;
      case SEEK_CUR:
        target = static_cast<int64_t>(s->pos) + offset;
        break;
      case SEEK_END:
        target = static_cast<int64_t>(s->size) + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    if (s->memory) {
      if (static_cast<uint64_t>(target) > s->size) return AVERROR(EINVAL);
    } else if (::lseek(s->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
      return AVERROR(errno);
    }
    s->pos = static_cast<uint64_t>(target);
    return target;
  }

  // Reads without moving the stream FFmpeg reads from.
  bool ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
    if (offset > size || count > size - offset) return false;
    if (memory) {
      std::memcpy(out, memory + offset, count);
      return true;
    }
    while (count > 0) {
      const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  int64_t Offset() const {
    return format && format->pb ? avio_tell(format->pb) : static_cast<int64_t>(pos);
  }
};

SongReader::SongReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

SongReader::~SongReader() = default;

Result<std::unique_ptr<SongReader>> SongReader::OpenFile(const std::string& path,
                                                         ConvertOutcome& whyNot) {
  auto state = std::make_unique<State>();
  // Non-blocking, so a FIFO named as the song cannot hang the open; a regular file ignores it.
  state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (state->fd < 0 || ::fstat(state->fd, &info) != 0) {
    whyNot = ConvertOutcome::kMissingFile;
    return Fail("cannot open \"" + path + "\": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    whyNot = ConvertOutcome::kMissingFile;
    return Fail("cannot open \"" + path + "\": not a regular file");
  }
  state->size = static_cast<uint64_t>(info.st_size);
  return Open(std::move(state), "\"" + path + "\"", whyNot);
}

Result<std::unique_ptr<SongReader>> SongReader::OpenMemory(std::span<const uint8_t> bytes,
                                                           ConvertOutcome& whyNot) {
  static const uint8_t kEmpty = 0;
  auto state = std::make_unique<State>();
  state->memory = bytes.empty() ? &kEmpty : bytes.data();
  state->size = bytes.size();
  return Open(std::move(state), "the song", whyNot);
}

Result<std::unique_ptr<SongReader>> SongReader::Open(std::unique_ptr<State> state,
                                                     const std::string& name,
                                                     ConvertOutcome& whyNot) {
  whyNot = ConvertOutcome::kNotAudio;
  const State* source = state.get();
  auto readAt = [source](uint64_t offset, uint8_t* out, size_t count) {
    return source->ReadAt(offset, out, count);
  };
  state->layout = AsfLayout::Read(readAt, state->size);
  if (!state->layout.hasHeader)
    return Fail(name + " is not a Windows Media file (it does not begin with an ASF header)");
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!ioBuffer) return Fail("out of memory opening " + name);
  state->io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, state.get(), &State::Read, nullptr,
                                 &State::Seek);
  if (!state->io) {
    av_free(ioBuffer);
    return Fail("out of memory opening " + name);
  }
  // Mixes carry their songs in ASF; naming the demuxer skips probing, so no
  // other demuxer ever sees the bytes.
  const AVInputFormat* asf = av_find_input_format("asf");
  if (!asf) {
    whyNot = ConvertOutcome::kNoDecoder;
    return Fail("this FFmpeg has no ASF demuxer");
  }
  // Owned by the open call from here: it frees the context when it fails.
  AVFormatContext* format = avformat_alloc_context();
  if (!format) return Fail("out of memory opening " + name);
  format->pb = state->io;
  int err = avformat_open_input(&format, nullptr, asf, nullptr);
  if (err < 0) {  // avformat_open_input has freed the format context
    return Fail(name + " is not a valid Windows Media file: " +
                (state->layout.EndsInHeader(state->size) ? "the file ends inside its header"
                                                         : HeaderError(err)));
  }
  state->format.reset(format);

  for (unsigned i = 0; i < state->format->nb_streams; ++i) {
    AVStream* s = state->format->streams[i];
    if (state->stream < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      state->stream = static_cast<int>(i);
    } else {
      s->discard = AVDISCARD_ALL;
    }
  }
  if (state->stream < 0) return Fail(name + " has no audio stream");
  AVStream* stream = state->format->streams[state->stream];

  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) {
    whyNot = ConvertOutcome::kNoDecoder;
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%04x", stream->codecpar->codec_tag);
    return Fail("no decoder for the audio codec of " + name + " (format tag " + tag + ")");
  }
  Result<AvAudio::CodecPtr> codec = AvAudio::OpenDecoder(*decoder, *stream, name);
  if (!codec) return Fail(codec.error());
  state->codec = codec.take();
  Result<AvAudio::Buffers> buffers = AvAudio::AllocateBuffers();
  if (!buffers) return Fail(buffers.error() + " opening " + name);
  state->packet = std::move(buffers->packet);
  state->frame = std::move(buffers->frame);

  const int channels = state->codec->ch_layout.nb_channels;
  const int rate = state->codec->sample_rate;
  if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxSampleRate) {
    return Fail(name + " claims " + std::to_string(channels) + " channels at " +
                std::to_string(rate) + " Hz, which is not a playable song");
  }

  std::unique_ptr<SongReader> reader(new SongReader(std::move(state)));
  reader->format_ = WaveFormat::Pcm16(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate));
  reader->codecName_ = decoder->name;
  whyNot = ConvertOutcome::kSuccess;
  return reader;
}

SongReader::Status SongReader::Next(std::span<const uint8_t>& pcm) {
  State& s = *state_;
  pcm = {};
  if (!damage_.empty()) return Status::kDamaged;
  if (s.ended) return Status::kEnd;
  auto damaged = [&](const std::string& what) {
    damage_ = what + " at byte " + std::to_string(s.Offset());
    return Status::kDamaged;
  };

  AVCodecContext* codec = s.codec.get();
  AVPacket* packet = s.packet.get();
  for (;;) {
    int err = avcodec_receive_frame(codec, s.frame.get());
    if (err == AVERROR(EAGAIN)) {
      if (s.flushSent) return damaged("the decoder stopped without finishing");
      err = av_read_frame(s.format.get(), packet);
      if (err == AVERROR_EOF) {
        // The demuxer meets the end of a file cut short as it meets the end
        // of the song; only the header tells them apart.
        s.shortfall = s.layout.Shortfall(s.size);
        // The decoder may still hold samples: drain it.
        s.flushSent = true;
        err = avcodec_send_packet(codec, nullptr);
        if (err < 0 && err != AVERROR_EOF)
          return damaged("decoding failed (" + DecodeError(err) + ")");
        continue;
      }
      if (err < 0) return damaged("reading the song failed (" + AvError(err) + ")");
      if (packet->stream_index != s.stream) {
        av_packet_unref(packet);
        continue;
      }
      err = avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      if (err < 0) return damaged("decoding failed (" + DecodeError(err) + ")");
      continue;
    }
    if (err == AVERROR_EOF) {
      if (!s.shortfall.empty()) {
        damage_ = s.shortfall + " (the file ends at byte " + std::to_string(s.size) + ")";
        return Status::kDamaged;
      }
      s.ended = true;
      return Status::kEnd;
    }
    if (err < 0) return damaged("decoding failed (" + DecodeError(err) + ")");

    AVFrame* f = s.frame.get();
    if (f->ch_layout.nb_channels != format_.channels ||
        f->sample_rate != static_cast<int>(format_.samplesPerSec)) {
      av_frame_unref(f);
      return damaged("the song changes its audio format");
    }
    if (!s.swr || f->format != s.swrInputFormat) {
      // Same layout and rate on both sides: swr only converts the sample
      // format (rounding to nearest and clipping into 16 bits) and interleaves,
      // so it holds no samples back and needs no draining.
      s.swr.reset();
      AvAudio::ToS16 conversion;
      conversion.inLayout = &f->ch_layout;
      conversion.inFormat = f->format;
      conversion.inRate = f->sample_rate;
      conversion.outRate = f->sample_rate;
      Result<AvAudio::ConverterPtr> made = AvAudio::MakeConverter(conversion);
      if (!made) {
        av_frame_unref(f);
        return damaged(made.error());
      }
      s.swr = made.take();
      s.swrInputFormat = f->format;
    }
    const int capacity = swr_get_out_samples(s.swr.get(), f->nb_samples);
    if (capacity < 0) {
      av_frame_unref(f);
      return damaged("cannot convert the decoder's samples");
    }
    const size_t bytes = static_cast<size_t>(capacity) * format_.blockAlign;
    if (s.pcm.size() < bytes) s.pcm.resize(bytes);
    uint8_t* out = s.pcm.data();
    const int got = swr_convert(s.swr.get(), &out, capacity,
                                const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    av_frame_unref(f);
    if (got < 0) return damaged("converting samples failed (" + AvError(got) + ")");
    if (got == 0) continue;
    pcm = std::span<const uint8_t>(s.pcm.data(), static_cast<size_t>(got) * format_.blockAlign);
    return Status::kAudio;
  }
}
