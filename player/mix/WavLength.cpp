/*
 * Finds a WAV file's playing time by walking its RIFF chunks in order. Of passes the start of the
 * file and its full size to FromHeader, so the audio itself need not be in the buffer. The byte
 * rate is kept until the data chunk ends the walk.
 */
#include "player/mix/WavLength.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

constexpr size_t kRiffHeaderSize = 12;  // "RIFF", size, "WAVE"
constexpr size_t kChunkHeaderSize = 8;  // id, size
constexpr size_t kByteRateOffset = 8;   // in "fmt ": format, channels, rate, then the byte rate
constexpr int64_t kMicrosecondsPerSecond = 1000000;

bool IdIs(const uint8_t* id, const char* want) {
  return id && std::memcmp(id, want, 4) == 0;
}

}  // namespace

std::optional<int64_t> WavLength::FromHeader(const uint8_t* bytes, size_t size, uint64_t fileSize) {
  ByteCursor cursor(bytes, size);
  if (!IdIs(cursor.SpanAt(0, 4), "RIFF") || !IdIs(cursor.SpanAt(8, 4), "WAVE")) return std::nullopt;
  std::optional<uint32_t> byteRate;
  for (size_t at = kRiffHeaderSize; cursor.Has(at, kChunkHeaderSize);) {
    const uint8_t* id = cursor.SpanAt(at, 4);
    const uint64_t chunkSize = cursor.U32At(at + 4);
    const size_t body = at + kChunkHeaderSize;
    if (IdIs(id, "fmt ")) {
      if (!cursor.Has(body, kByteRateOffset + 4) || chunkSize < kByteRateOffset + 4)
        return std::nullopt;
      byteRate = cursor.U32At(body + kByteRateOffset);
    } else if (IdIs(id, "data")) {
      // The format chunk must come first: its rate is the divisor below.
      if (!byteRate || *byteRate == 0) return std::nullopt;
      // Tested first so that the unsigned subtraction cannot wrap.
      const uint64_t there = fileSize > body ? fileSize - body : 0;
      const uint64_t audio = chunkSize < there ? chunkSize : there;
      // audio is below 2^32, so the product fits 64 bits: 352800 bytes at 176400 a second give
      // 2000000.
      return static_cast<int64_t>(audio * kMicrosecondsPerSecond / *byteRate);
    }
    // Chunks are padded to an even size.
    const uint64_t next = body + chunkSize + (chunkSize & 1);
    // Checked before narrowing to size_t. A 5-byte chunk at 12 gives 20 + 5 + 1 = 26.
    if (next > size) break;
    at = static_cast<size_t>(next);
  }
  return std::nullopt;
}

std::optional<int64_t> WavLength::Of(const std::string& path) {
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) return std::nullopt;
  std::vector<uint8_t> header(kHeaderLimit);
  const size_t got = std::fread(header.data(), 1, header.size(), opened->file.get());
  return FromHeader(header.data(), got, opened->size);
}
