// WmaFixture: Windows Media Audio songs made by code with FFmpeg's own wmav2
// encoder and ASF muxer, for the converter's tests and its fuzz seeds.
// Thread contract: plain functions; each call uses its own FFmpeg contexts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace wmafixture {

// The defaults ask for one second of stereo at half of full scale. MakeSong hands the settings on
// and lets FFmpeg accept or refuse them; with seconds at 0 the frame loop has nothing to send.
struct Tone {
  int sampleRate = 44100;
  int channels = 2;
  double seconds = 1.0;
  double frequency = 440.0;
  double amplitude = 0.5;  // above 1.0 the decoded song needs clipping
  int64_t bitRate = 128000;
  const char* codec = "wmav2";
};

// A seekable in-memory file, so the muxer can go back and fill in the header's sizes.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  // May lie past the end after a Seek; the next Write then grows bytes and the gap is filled with
  // zeros.
  size_t pos = 0;

  // Overwrites from pos and grows the vector only when the data runs past its end: 10 bytes
  // written at pos 4 of a 100-byte file leave 100 bytes and pos 14. That keeps the song data when
  // the header is rewritten.
  static int Write(void* opaque, uint8_t* buf, int size) {  // FFmpeg 5.1 passes it non-const
    auto* f = static_cast<MemoryFile*>(opaque);
    if (f->pos + static_cast<size_t>(size) > f->bytes.size())
      f->bytes.resize(f->pos + static_cast<size_t>(size));
    std::memcpy(f->bytes.data() + f->pos, buf, static_cast<size_t>(size));
    f->pos += static_cast<size_t>(size);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(opaque);
    // A question about the size, not a move, so pos has to stay where it is.
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(f->bytes.size());
    // FFmpeg may combine this flag with whence, and the comparisons below need the bare value.
    whence &= ~AVSEEK_FORCE;
    int64_t target = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? static_cast<int64_t>(f->pos) + offset
                                          : static_cast<int64_t>(f->bytes.size()) + offset;
    // Tested before the cast, which would turn a negative target into a huge position; pos is
    // unchanged on refusal.
    if (target < 0) return AVERROR(EINVAL);
    f->pos = static_cast<size_t>(target);
    return target;
  }
};

// The song as ASF bytes; empty when FFmpeg refuses the tone's settings.
inline std::vector<uint8_t> MakeSong(const Tone& tone) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(tone.codec);
  const AVOutputFormat* asf = av_guess_format("asf", nullptr, nullptr);
  if (!encoder || !asf) return {};
  MemoryFile file;
  AVFormatContext* out = nullptr;
  AVCodecContext* enc = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  constexpr int kIoSize = 32 * 1024;
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoSize));
  AVIOContext* io = avio_alloc_context(ioBuffer, kIoSize, 1, &file, nullptr, &MemoryFile::Write,
                                       &MemoryFile::Seek);
  // The output context comes last in the chain, so out is still null when an earlier allocation
  // failed; avformat_free_context accepts null.
  bool ok = enc && frame && packet && io &&
            avformat_alloc_output_context2(&out, asf, nullptr, nullptr) >= 0;
  AVStream* stream = nullptr;
  if (ok) {
    out->pb = io;
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Planar floats: each channel has its own plane, which the fill loop reaches through
    // extended_data[c].
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = tone.sampleRate;
    enc->bit_rate = tone.bitRate;
    av_channel_layout_default(&enc->ch_layout, tone.channels);
    // One tick per sample, so a frame's pts is the number of samples sent before it.
    enc->time_base = AVRational{1, tone.sampleRate};
    stream = avformat_new_stream(out, nullptr);
    ok = stream && avcodec_open2(enc, encoder, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
  }
  if (ok) {
    // Only a hint: the muxer may choose another time base while writing the header, which is why
    // drain rescales each packet.
    stream->time_base = enc->time_base;
    ok = avformat_write_header(out, nullptr) >= 0;
  }
  // Passes finished packets from the encoder to the muxer. EAGAIN (more input wanted) and EOF
  // (fully flushed) are normal ends and leave ok true.
  auto drain = [&]() {
    while (ok) {
      const int err = avcodec_receive_packet(enc, packet);
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      if (err < 0) {
        ok = false;
        return;
      }
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ok = av_interleaved_write_frame(out, packet) >= 0;
    }
  };
  const int64_t total = static_cast<int64_t>(std::llround(tone.seconds * tone.sampleRate));
  const double step = 2.0 * M_PI * tone.frequency / tone.sampleRate;
  for (int64_t done = 0; ok && done < total;) {
    // With 44100 samples and a frame_size of 2048, 22 frames are sent and the last has n = 1092.
    const int n = static_cast<int>(std::min<int64_t>(enc->frame_size, total - done));
    av_frame_unref(frame);
    frame->nb_samples = enc->frame_size;  // the encoder wants whole frames; the tail is silence
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    for (int c = 0; c < tone.channels; ++c) {
      auto* samples = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < enc->frame_size; ++i) {
        // Each channel a little apart in phase, so swapped channels show.
        samples[i] = i < n ? static_cast<float>(tone.amplitude *
                                                std::sin(step * static_cast<double>(done + i) + c))
                           : 0.0f;
      }
    }
    frame->pts = done;
    ok = avcodec_send_frame(enc, frame) >= 0;
    drain();
    done += n;
  }
  // A null frame tells the encoder that the input has ended; the drain after it collects the
  // packets still held back, which must precede the trailer.
  if (ok) ok = avcodec_send_frame(enc, nullptr) >= 0;
  drain();
  if (ok) ok = av_write_trailer(out) >= 0;
  // Up to kIoSize bytes can still sit in the I/O buffer; file.bytes is complete only after this.
  if (io) avio_flush(io);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  if (io) {
    // Freed through the context because FFmpeg may have replaced the buffer passed in, and
    // avio_context_free does not release it.
    av_freep(&io->buffer);
    avio_context_free(&io);
  } else {
    av_free(ioBuffer);
  }
  return ok ? file.bytes : std::vector<uint8_t>{};
}

// Replaces an existing file. A path that cannot be opened leaves the stream failed, so the write
// does nothing and the result is false.
inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace wmafixture
