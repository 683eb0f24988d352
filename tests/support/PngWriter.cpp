/*
 * Turns a surface into the bytes of a PNG file and writes them to disk. EncodePng lays the rows
 * out as channel bytes, compresses them with zlib and has PutChunk wrap header, data and end mark.
 * WritePng stores the result and takes an empty vector as the sign that encoding failed.
 */
#include "tests/support/PngWriter.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kColourTypeRgba = 6;
constexpr uint8_t kFilterNone = 0;

// PNG stores integers with the high byte first: 526 becomes 00 00 02 0E.
void PutU32Be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  PutU32Be(out, static_cast<uint32_t>(data.size()));
  // An offset is kept, not a pointer, because the inserts below may move the vector's memory.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data, not the length.
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
  PutU32Be(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Surface& surface, PngChannels channels) {
  if (surface.empty()) return {};
  const bool alpha = channels == PngChannels::Rgba;
  const size_t bytesPerPixel = alpha ? 4 : 3;
  const int width = surface.width();
  const int height = surface.height();

  std::vector<uint8_t> raw;
  raw.reserve((1 + bytesPerPixel * width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // PNG expects a filter byte before each row, so a 48 x 36 RGB picture takes (1 + 3 * 48) * 36
    // = 5220 bytes before compression.
    raw.push_back(kFilterNone);
    const uint32_t* row = surface.RowFromTop(y);
    for (int x = 0; x < width; ++x) {
      // A pixel of 0x80102030 becomes the bytes 10 20 30, followed by 80 when opacity is wanted.
      raw.push_back(static_cast<uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<uint8_t>(row[x]));
      if (alpha) raw.push_back(static_cast<uint8_t>(row[x] >> 24));
    }
  }
  // compressBound gives the worst case, so the buffer is large enough. compress2 then overwrites
  // packedSize with the real length, to which the vector is cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK) {
    return {};
  }
  packed.resize(packedSize);

  std::vector<uint8_t> header;
  PutU32Be(header, static_cast<uint32_t>(width));
  PutU32Be(header, static_cast<uint32_t>(height));
  header.push_back(kBitDepth);
  header.push_back(alpha ? kColourTypeRgba : kColourTypeRgb);
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method: adaptive
  header.push_back(0);  // no interlace

  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, const Surface& surface, PngChannels channels) {
  const std::vector<uint8_t> bytes = EncodePng(surface, channels);
  if (bytes.empty()) return false;
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Buffered bytes may fail to reach the disk only at closing, so the result counts. release()
  // keeps Closer from closing the file a second time.
  return std::fclose(file.release()) == 0;
}
