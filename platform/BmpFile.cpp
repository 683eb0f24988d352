#include "platform/BmpFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

namespace {

// Field offsets from the start of the file.
constexpr size_t kMagicOffset = 0;
constexpr size_t kPixelOffsetField = 10;
constexpr size_t kInfoSizeField = 14;
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kPlanesField = 26;
constexpr size_t kBitCountField = 28;
constexpr size_t kCompressionField = 30;
constexpr size_t kImageSizeField = 34;
constexpr size_t kXResolutionField = 38;
constexpr size_t kYResolutionField = 42;
constexpr size_t kColoursUsedField = 46;
constexpr size_t kColoursImportantField = 50;
constexpr size_t kMasksField = 54;  // red, green, blue masks after a 40-byte header or inside V2+

constexpr uint32_t kCompressionNone = 0;   // BI_RGB
constexpr uint32_t kCompressionMasks = 3;  // BI_BITFIELDS
constexpr uint32_t kStandardRedMask = 0x00FF0000;
constexpr uint32_t kStandardGreenMask = 0x0000FF00;
constexpr uint32_t kStandardBlueMask = 0x000000FF;
constexpr size_t kMaskBytes = 12;
constexpr size_t kColourEntryBytes = 4;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dpi, what most tools write

// The information header sizes we understand: BITMAPINFOHEADER, the two
// Adobe extensions with masks, BITMAPV4HEADER and BITMAPV5HEADER. Their first
// 40 bytes share one layout.
bool KnownInfoSize(uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// A read-only view that refuses to read past its end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint16_t U16(size_t offset) const {
    if (!Has(offset, 2)) return 0;
    return static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
  }
  uint32_t U32(size_t offset) const {
    if (!Has(offset, 4)) return 0;
    return static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
           static_cast<uint32_t>(data_[offset + 2]) << 16 |
           static_cast<uint32_t>(data_[offset + 3]) << 24;
  }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  const uint8_t* At(size_t offset) const { return data_ + offset; }

 private:
  const uint8_t* data_;
  size_t size_;
};

std::string At(size_t offset) {
  return " (byte " + std::to_string(offset) + ")";
}

void PutU16(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutHeaders(std::vector<uint8_t>& out, uint32_t pixelOffset, int width, int height,
                uint16_t bitCount, uint32_t imageSize, uint32_t coloursUsed,
                uint32_t pixelsPerMetre) {
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  PutU32(out, kPixelOffsetField, pixelOffset);
  PutU32(out, kInfoSizeField, kBmpInfoHeaderSize);
  PutU32(out, kWidthField, static_cast<uint32_t>(width));
  PutU32(out, kHeightField, static_cast<uint32_t>(height));
  PutU16(out, kPlanesField, 1);
  PutU16(out, kBitCountField, bitCount);
  PutU32(out, kCompressionField, kCompressionNone);
  PutU32(out, kImageSizeField, imageSize);
  PutU32(out, kXResolutionField, pixelsPerMetre);
  PutU32(out, kYResolutionField, pixelsPerMetre);
  PutU32(out, kColoursUsedField, coloursUsed);
  PutU32(out, kColoursImportantField, 0);
}

}  // namespace

Result<Surface> ReadBmp(const uint8_t* data, size_t size) {
  if (data == nullptr) size = 0;
  const Bytes b(data, size);
  if (!b.Has(0, kBmpFileHeaderSize + 4)) {
    return Fail("BMP: " + std::to_string(size) + " bytes are too short for the headers");
  }
  if (data[kMagicOffset] != 'B' || data[kMagicOffset + 1] != 'M') {
    return Fail("BMP: no \"BM\" signature" + At(kMagicOffset));
  }
  const uint32_t infoSize = b.U32(kInfoSizeField);
  if (!KnownInfoSize(infoSize)) {
    return Fail("BMP: unsupported information header size " + std::to_string(infoSize) +
                At(kInfoSizeField));
  }
  const size_t headersEnd = kBmpFileHeaderSize + infoSize;
  if (!b.Has(0, headersEnd)) {
    return Fail("BMP: information header of " + std::to_string(infoSize) + " bytes ends past " +
                std::to_string(size) + " bytes");
  }

  const int32_t width = b.I32(kWidthField);
  const int32_t rawHeight = b.I32(kHeightField);
  const uint16_t bitCount = b.U16(kBitCountField);
  const uint32_t compression = b.U32(kCompressionField);
  const uint32_t coloursUsed = b.U32(kColoursUsedField);
  const uint32_t pixelOffset = b.U32(kPixelOffsetField);

  if (width <= 0)
    return Fail("BMP: width " + std::to_string(width) + " is not positive" + At(kWidthField));
  if (rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min()) {
    return Fail("BMP: height " + std::to_string(rawHeight) + " is invalid" + At(kHeightField));
  }
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width > Surface::kMaxSide || height > Surface::kMaxSide ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > Surface::kMaxPixels) {
    return Fail("BMP: size " + std::to_string(width) + "x" + std::to_string(height) +
                " is above the surface limits" + At(kWidthField));
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    return Fail("BMP: unsupported bit count " + std::to_string(bitCount) + At(kBitCountField));
  }

  size_t tableStart = headersEnd;
  if (compression == kCompressionMasks && bitCount == 32) {
    // A 40-byte header keeps its masks just after it; longer headers hold them.
    if (infoSize == kBmpInfoHeaderSize) {
      if (!b.Has(kMasksField, kMaskBytes))
        return Fail("BMP: colour masks end past the file" + At(kMasksField));
      tableStart += kMaskBytes;
    }
    if (b.U32(kMasksField) != kStandardRedMask || b.U32(kMasksField + 4) != kStandardGreenMask ||
        b.U32(kMasksField + 8) != kStandardBlueMask) {
      return Fail("BMP: 32-bit colour masks other than 8-8-8 are not supported" + At(kMasksField));
    }
  } else if (compression != kCompressionNone) {
    return Fail("BMP: compression " + std::to_string(compression) + " with " +
                std::to_string(bitCount) + " bits is not supported" + At(kCompressionField));
  }

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    const uint32_t maxColours = 1u << bitCount;
    if (coloursUsed > maxColours) {
      return Fail("BMP: colour count " + std::to_string(coloursUsed) + " exceeds " +
                  std::to_string(maxColours) + " for " + std::to_string(bitCount) + " bits" +
                  At(kColoursUsedField));
    }
    const size_t count = coloursUsed != 0 ? coloursUsed : maxColours;
    if (!b.Has(tableStart, count * kColourEntryBytes)) {
      return Fail("BMP: colour table of " + std::to_string(count) + " entries ends past the file" +
                  At(tableStart));
    }
    palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = b.At(tableStart + i * kColourEntryBytes);
      palette[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
    tableStart += count * kColourEntryBytes;
  }
  if (pixelOffset < tableStart) {
    return Fail("BMP: pixel data offset " + std::to_string(pixelOffset) +
                " lies inside the headers or colour table" + At(kPixelOffsetField));
  }
  if (pixelOffset > size) {
    return Fail("BMP: pixel data offset " + std::to_string(pixelOffset) + " is past the end of " +
                std::to_string(size) + " bytes" + At(kPixelOffsetField));
  }

  // Sizes are bounded by the surface limits above, so 64 bits cannot overflow.
  const uint64_t rowBits = static_cast<uint64_t>(width) * bitCount;
  const uint64_t stride = (rowBits + 31) / 32 * 4;
  const uint64_t rowBytes = (rowBits + 7) / 8;
  // The last row's padding is not needed to decode it, so it may be missing.
  const uint64_t needed = stride * static_cast<uint64_t>(height - 1) + rowBytes;
  if (needed > size - pixelOffset) {
    return Fail("BMP: " + std::to_string(width) + "x" + std::to_string(height) + " pixels at " +
                std::to_string(bitCount) + " bits need " + std::to_string(needed) +
                " bytes from byte " + std::to_string(pixelOffset) + ", the file has " +
                std::to_string(size - pixelOffset));
  }

  Result<Surface> made = Surface::Create(width, static_cast<int>(height),
                                         topDown ? RowOrder::TopDown : RowOrder::BottomUp);
  if (!made) return Fail("BMP: " + made.error());
  Surface surface = made.take();
  const int rows = static_cast<int>(height);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src = b.At(pixelOffset + static_cast<size_t>(r) * stride);
    uint32_t* dst = surface.Row(r);
    switch (bitCount) {
      case 1:
      case 4:
      case 8: {
        const int perByte = 8 / bitCount;
        const unsigned mask = (1u << bitCount) - 1;
        for (int x = 0; x < width; ++x) {
          const int shift = (perByte - 1 - x % perByte) * bitCount;
          const unsigned index = (src[x / perByte] >> shift) & mask;
          dst[x] = index < palette.size() ? palette[index] : 0;
        }
        break;
      }
      case 24:
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = src + 3 * static_cast<size_t>(x);
          dst[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
        break;
      case 32:
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = src + 4 * static_cast<size_t>(x);
          dst[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
        break;
    }
  }
  return surface;
}

Result<Surface> ReadBmpFile(const std::string& path) {
  // Room for the largest 32-bit picture a surface can hold, plus headers.
  constexpr long kMaxFileSize = static_cast<long>(Surface::kMaxPixels * 4 + 1024 * 1024);
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(path + ": cannot open the file");
  struct stat info;
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Fail(path + ": not a regular file");
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Fail(path + ": cannot seek in the file");
  const long length = std::ftell(file.get());
  if (length < 0) return Fail(path + ": cannot tell the file's size");
  if (length > kMaxFileSize) {
    return Fail(path + ": " + std::to_string(length) + " bytes is too large for a picture");
  }
  std::rewind(file.get());
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return Fail(path + ": no memory to read the file");
  }
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Fail(path + ": cannot read the file");
  }
  Result<Surface> surface = ReadBmp(bytes.data(), bytes.size());
  if (!surface) return Fail(path + ": " + surface.error());
  return surface;
}

std::vector<uint8_t> WriteBmp24(const Surface& surface) {
  const int width = surface.width();
  const int height = surface.height();
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const size_t headers = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  const size_t imageSize = stride * static_cast<size_t>(height);
  std::vector<uint8_t> out(headers + imageSize, 0);
  PutHeaders(out, static_cast<uint32_t>(headers), width, height, 24,
             static_cast<uint32_t>(imageSize), 0, kPixelsPerMetre);
  for (int r = 0; r < height; ++r) {
    // File row 0 is the bottom of the picture.
    const uint32_t* src = surface.RowFromTop(height - 1 - r);
    uint8_t* dst = out.data() + headers + static_cast<size_t>(r) * stride;
    for (int x = 0; x < width; ++x) {
      dst[3 * x] = static_cast<uint8_t>(src[x]);
      dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
    }
  }
  return out;
}

std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint32_t>& palette,
                               const std::vector<uint8_t>& indices) {
  if (width <= 0 || height <= 0 || width > Surface::kMaxSide || height > Surface::kMaxSide ||
      palette.size() > static_cast<size_t>(kBmpPaletteEntries) ||
      indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t imageSize = stride * static_cast<size_t>(height);
  std::vector<uint8_t> out(kBmpPalettedPixelOffset + imageSize, 0);
  PutHeaders(out, static_cast<uint32_t>(kBmpPalettedPixelOffset), width, height, 8,
             static_cast<uint32_t>(imageSize), static_cast<uint32_t>(palette.size()),
             kPixelsPerMetre);
  const size_t table = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  for (size_t i = 0; i < palette.size(); ++i) {
    out[table + 4 * i] = static_cast<uint8_t>(palette[i]);
    out[table + 4 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    out[table + 4 * i + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = indices.data() + static_cast<size_t>(height - 1 - r) * width;
    std::copy_n(src, width, out.data() + kBmpPalettedPixelOffset + static_cast<size_t>(r) * stride);
  }
  return out;
}
