/*
 * Finds the sound in a RIFF WAVE file and delivers it as 16-bit frames. Open has ReadLayout walk
 * the chunks, with ReadFormat judging the format chunk, and the resulting Layout serves the
 * decoder for its whole life. Read fetches blocks from the data chunk and passes them through
 * Convert. Seek just moves position_ and clears positioned_, which makes the next Read reposition
 * the file.
 */
#include "player/engine/WavDecoder.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kPcmFormatSize = 16;
constexpr uint32_t kExtensibleFormatSize = 40;
// A data size that says "up to the end of the file" (a writer that could not
// go back to fill it in).
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF;
// The extensible form's sub-format GUID after its leading format code.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Frames read from the file at a time.
constexpr int kReadFrames = 4096;

// Fewer bytes than asked for count as a failure. The file position moves, so callers pass absolute
// offsets.
bool ReadAt(std::FILE* file, uint64_t offset, void* out, size_t count) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, count, file) == count;
}

bool SameId(const uint8_t* id, const char* name) {
  return std::memcmp(id, name, 4) == 0;
}

}  // namespace

Result<std::unique_ptr<WavDecoder>> WavDecoder::Open(const std::string& path) {
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) return Fail("cannot open the input " + path + " (" + opened.error() + ")");
  // The file is owned from here on, so the early returns below close it.
  FilePtr file(opened->file.release());
  const uint64_t size = opened->size;
  Result<std::optional<Layout>> layout = ReadLayout(file.get(), size, path);
  if (!layout) return Fail(layout.error());
  // Success with a null pointer tells the caller that the file is not plain PCM, as opposed to
  // broken.
  if (!layout.value()) return std::unique_ptr<WavDecoder>();
  return std::unique_ptr<WavDecoder>(new WavDecoder(std::move(file), *layout.value()));
}

WavDecoder::WavDecoder(FilePtr file, const Layout& layout)
    : file_(std::move(file)), layout_(layout), outChannels_(layout.channels) {}

Result<std::optional<WavDecoder::Layout>> WavDecoder::ReadLayout(std::FILE* file, uint64_t fileSize,
                                                                 const std::string& path) {
  uint8_t head[12];
  // The size test comes first, so a file under 12 bytes is "not a WAV" rather than an error.
  if (fileSize < sizeof head || !ReadAt(file, 0, head, sizeof head) || !SameId(head, "RIFF") ||
      !SameId(head + 8, "WAVE")) {
    return std::optional<Layout>();  // not a RIFF WAVE file
  }
  // The RIFF size is not trusted (writers get it wrong); the file's is.
  std::optional<Layout> format;  // the sound's coding, once its chunk is read
  uint64_t at = sizeof head;
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    uint8_t header[kChunkHeader];
    // at never exceeds fileSize, because the loop stops before moving past it; the unsigned
    // subtraction therefore cannot wrap.
    if (fileSize - at < kChunkHeader || !ReadAt(file, at, header, sizeof header)) break;
    ByteCursor fields(header, sizeof header);
    const uint32_t size = fields.U32At(4);
    const uint64_t body = at + kChunkHeader;
    // The first format chunk decides; a later one is skipped like an unknown chunk.
    if (SameId(header, "fmt ") && !format) {
      Result<FormatChunk> read = ReadFormat(file, body, size, fileSize, path);
      if (!read) return Fail(read.error());
      if (!read->plain) return std::optional<Layout>();  // another coding: the module's
      format = read->layout;
    } else if (SameId(header, "data")) {
      if (!format) return Fail("the sound comes before its format in " + path);
      // The chunk header fitted into the file, so body is at most fileSize and this cannot wrap.
      const uint64_t there = fileSize - body;
      // A chunk that declares 1000 bytes with 602 left in the file gives 602, which is 150 frames
      // of 16-bit stereo.
      const uint64_t bytes = size == kSizeUnknown ? there : std::min<uint64_t>(size, there);
      Layout layout = *format;
      layout.dataOffset = body;
      // A frame cut short at the end is not played.
      layout.frames = static_cast<int64_t>(bytes / (layout.channels * layout.bytesPerSample));
      return std::optional<Layout>(layout);
    }
    // Chunks are padded to an even size.
    const uint64_t next = body + size + (size & 1u);
    // The sum is 64-bit, so a size near 4 GiB does not wrap back into the file and repeat chunks.
    // A size of 5 advances 6 bytes past body.
    if (next > fileSize) break;
    at = next;
  }
  // Reached when the chunks run out, when one overruns the file, or after kMaxChunks of them.
  return Fail("no sound data in " + path);
}

Result<WavDecoder::FormatChunk> WavDecoder::ReadFormat(std::FILE* file, uint64_t offset,
                                                       uint32_t size, uint64_t fileSize,
                                                       const std::string& path) {
  if (size < kPcmFormatSize) return Fail("a format chunk too short in " + path);
  uint8_t bytes[kExtensibleFormatSize] = {};
  // Longer chunks are read up to the 40 bytes of the extensible form; the rest is ignored.
  const size_t want = std::min<uint32_t>(size, sizeof bytes);
  if (fileSize - offset < want || !ReadAt(file, offset, bytes, want)) {
    return Fail("the file ends inside its format chunk: " + path);
  }
  ByteCursor fields(bytes, want);
  uint16_t code = fields.U16At(0);
  const uint16_t channels = fields.U16At(2);
  const uint32_t rate = fields.U32At(4);
  const uint16_t blockAlign = fields.U16At(12);
  const uint16_t bits = fields.U16At(14);
  if (code == kFormatExtensible) {
    // The extensible form: PCM when its sub-format says so, with every bit valid.
    const uint8_t* tail = fields.SpanAt(26, sizeof kSubFormatTail);
    // The length is tested before the extension's fields are looked at. 22 is the size of the
    // extension that follows the first 18 bytes.
    const bool pcm = want == kExtensibleFormatSize && fields.U16At(16) >= 22 &&
                     fields.U16At(18) == bits && tail &&
                     std::memcmp(tail, kSubFormatTail, sizeof kSubFormatTail) == 0;
    // Code 0 fails the plain test below, so other sub-formats are passed on instead of reported as
    // errors.
    code = pcm ? fields.U16At(24) : 0;
  }
  FormatChunk format;
  // The frame size must match exactly, 2 * 16 / 8 = 4 for 16-bit stereo, because frameBytes()
  // assumes frames without padding.
  format.plain = code == kFormatPcm && (bits == 8 || bits == 16) &&
                 (channels == 1 || channels == 2) && blockAlign == channels * bits / 8;
  if (!format.plain) return format;
  // Checked after the coding, so a WAV of another coding is not refused here for its rate.
  // Comparing unsigned catches values that would turn negative as int.
  if (rate == 0 || rate > static_cast<uint32_t>(kMaxRate)) {
    return Fail("unusable rate or channel count in " + path);
  }
  format.layout.rate = static_cast<int>(rate);
  format.layout.channels = channels;
  format.layout.bytesPerSample = bits / 8;
  return format;
}

bool WavDecoder::SetOutputFormat(int rate, int channels) {
  if (rate != layout_.rate) return false;
  // Mono may be spread to stereo, but stereo is not mixed down. A refusal leaves the current
  // output format as it was.
  if (channels != layout_.channels && !(layout_.channels == 1 && channels == 2)) return false;
  outChannels_ = channels;
  return true;
}

void WavDecoder::Convert(const uint8_t* in, int frames, int16_t* out) const {
  const size_t samples = static_cast<size_t>(frames) * layout_.channels;
  const bool spread = outChannels_ == 2 && layout_.channels == 1;
  for (size_t i = 0; i < samples; ++i) {
    int16_t v;
    if (layout_.bytesPerSample == 1) {
      // Unsigned 8-bit is centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      v = static_cast<int16_t>((in[i] - 128) * 256);
    } else {
      // Built from single bytes, so neither the host's byte order nor the buffer's alignment
      // matters: 00 80 gives -32768.
      v = static_cast<int16_t>(static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
    }
    if (spread) {
      out[2 * i] = v;
      out[2 * i + 1] = v;
    } else {
      out[i] = v;
    }
  }
}

int WavDecoder::Read(int16_t* out, int maxFrames) {
  int done = 0;
  while (done < maxFrames && position_ < layout_.frames) {
    // The limit on remaining frames keeps chunks that follow the sound from being played as
    // samples.
    const int want = static_cast<int>(
        std::min<int64_t>({maxFrames - done, kReadFrames, layout_.frames - position_}));
    // Consecutive reads continue where the file stands, so the seek is done just after opening,
    // after Seek or after a part frame.
    if (!positioned_) {
      const uint64_t at = layout_.dataOffset + static_cast<uint64_t>(position_) * frameBytes();
      if (::fseeko(file_.get(), static_cast<off_t>(at), SEEK_SET) != 0) break;
      positioned_ = true;
    }
    bytes_.resize(static_cast<size_t>(want) * frameBytes());
    const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file_.get());
    const int frames = static_cast<int>(got / frameBytes());
    // position_ counts whole frames while the file has moved into the next one, so the next Read
    // has to seek again.
    if (got % frameBytes() != 0) positioned_ = false;  // a part frame: the file shrank
    Convert(bytes_.data(), frames, out + static_cast<size_t>(done) * outChannels_);
    done += frames;
    position_ += frames;
    if (frames < want) break;  // the file is shorter than it was: that is its end
  }
  return done;
}

// Out-of-range frames are clamped and the result is always true; a file seek that fails shows up
// later as a short Read.
bool WavDecoder::Seek(int64_t frame) {
  position_ = std::clamp<int64_t>(frame, 0, layout_.frames);
  positioned_ = false;
  return true;
}
