#include "platform/BmpFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

// Field offsets from the start of the file.
constexpr size_t kMagicOffset = 0;
constexpr size_t kFileSizeField = 2;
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
// The 12-byte OS/2 header (BITMAPCOREHEADER): 16-bit sides, no compression.
constexpr size_t kCoreWidthField = 18;
constexpr size_t kCoreHeightField = 20;
constexpr size_t kCoreBitCountField = 24;

constexpr uint32_t kCoreInfoSize = 12;
constexpr uint32_t kCompressionNone = 0;   // BI_RGB
constexpr uint32_t kCompressionRle8 = 1;   // BI_RLE8
constexpr uint32_t kCompressionRle4 = 2;   // BI_RLE4
constexpr uint32_t kCompressionMasks = 3;  // BI_BITFIELDS
constexpr size_t kMaskBytes = 12;
constexpr size_t kColourEntryBytes = 4;      // RGBQUAD
constexpr size_t kCoreColourEntryBytes = 3;  // RGBTRIPLE

// Run-length escapes: a zero count followed by one of these.
constexpr uint8_t kRleEndOfLine = 0;
constexpr uint8_t kRleEndOfBitmap = 1;
constexpr uint8_t kRleDelta = 2;

// The information header sizes we understand: the OS/2 core header,
// BITMAPINFOHEADER, the two Adobe extensions with masks, BITMAPV4HEADER and
// BITMAPV5HEADER. All but the first share the layout of their first 40 bytes.
bool KnownInfoSize(uint32_t size) {
  return size == kCoreInfoSize || size == 40 || size == 52 || size == 56 || size == 108 ||
         size == 124;
}

std::string At(size_t offset) {
  return " (byte " + std::to_string(offset) + ")";
}

// One colour channel of a bit-field pixel: a contiguous mask, scaled to 8 bits.
struct Channel {
  // For the mask 0xF800 the shift is 11 and max is 31.
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;  // the largest value the mask holds; 0 for an empty mask

  // Rounds to the nearest 8-bit value by adding half of max before dividing. With five bits, 16
  // gives (4080 + 15) / 31 = 132 and 31 gives 255. The product is taken in 64 bits because a mask
  // may cover all 32 bits of the pixel.
  uint32_t Scale(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  }
};

struct Masks {
  Channel red, green, blue;
  bool standard = false;  // 8-8-8 at the usual places: bytes copy straight

  // Bits of v outside the three masks, such as alpha, are dropped, so the top byte of the result
  // is 0.
  uint32_t Pixel(uint32_t v) const {
    return red.Scale(v) << 16 | green.Scale(v) << 8 | blue.Scale(v);
  }
};

// Shifting out the trailing zeros leaves a number of the form 2^n - 1 exactly when the mask is one
// run, and such a number shares no bit with its successor. 0x7C00 becomes 0x1F, and 0x1F & 0x20 is
// 0, so it passes; 0x5000 becomes 5, and 5 & 6 is 4, so it is refused. `name` and `at` serve the
// error messages.
Result<Channel> MakeChannel(uint32_t mask, int bitCount, const char* name, size_t at) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;  // the channel is absent and reads 0
  c.shift = std::countr_zero(mask);
  const uint64_t run = uint64_t{mask} >> c.shift;
  if ((run & (run + 1)) != 0) {
    return Fail("BMP: the " + std::string(name) + " mask " + std::to_string(mask) +
                " is not one run of bits" + At(at));
  }
  // A 16-bit pixel has no bits from 16 up, so a mask such as 0x1F0000 is refused there. A 32-bit
  // mask cannot reach past a 32-bit pixel, which is why that depth skips the test.
  if (bitCount < 32 && (uint64_t{mask} >> bitCount) != 0) {
    return Fail("BMP: the " + std::string(name) + " mask " + std::to_string(mask) +
                " reaches past " + std::to_string(bitCount) + " bits" + At(at));
  }
  c.max = run;
  return c;
}

// The three masks are stored one after another, four bytes each, so a message points at the one
// that failed. The first bad mask ends the work.
Result<Masks> MakeMasks(uint32_t red, uint32_t green, uint32_t blue, int bitCount, size_t at) {
  Result<Channel> r = MakeChannel(red, bitCount, "red", at);
  if (!r) return Fail(r.error());
  Result<Channel> g = MakeChannel(green, bitCount, "green", at + 4);
  if (!g) return Fail(g.error());
  Result<Channel> b = MakeChannel(blue, bitCount, "blue", at + 8);
  if (!b) return Fail(b.error());
  Masks m;
  m.red = r.value();
  m.green = g.value();
  m.blue = b.value();
  m.standard = red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF;
  return m;
}

// What the headers say, checked.
struct Layout {
  bool core = false;
  int width = 0;
  // The magnitude alone, at least 1; the sign of the stored height becomes topDown.
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  uint32_t compression = kCompressionNone;
  // Lies at or after the end of the headers, masks and colour table and at most at the file size,
  // so the decoders can subtract it from the size without wrapping.
  size_t pixelOffset = 0;
  std::vector<uint32_t> palette;
  // Filled for 16 and 32 bits; other depths leave the channels empty and do not read them.
  Masks masks;
};

bool IsRle(uint32_t compression) {
  return compression == kCompressionRle8 || compression == kCompressionRle4;
}

// Each group of fields is read after a Has check that covers it. The steps depend on one another:
// the header size picks the field positions, the bit count decides which compressions fit, and
// both settle where the colour table starts.
Result<Layout> ReadLayout(ByteCursor& b) {
  const size_t size = b.size();
  // The four extra bytes are the information header's own size field, which must be readable
  // before the rest of that header can be measured.
  if (!b.Has(0, kBmpFileHeaderSize + 4)) {
    return Fail("BMP: " + std::to_string(size) + " bytes are too short for the headers");
  }
  if (b.U8At(kMagicOffset) != 'B' || b.U8At(kMagicOffset + 1) != 'M') {
    return Fail("BMP: no \"BM\" signature" + At(kMagicOffset));
  }
  const uint32_t infoSize = b.U32At(kInfoSizeField);
  if (!KnownInfoSize(infoSize)) {
    return Fail("BMP: unsupported information header size " + std::to_string(infoSize) +
                At(kInfoSizeField));
  }
  // The size is one of a few small known values by now, so this sum cannot overflow.
  const size_t headersEnd = kBmpFileHeaderSize + infoSize;
  if (!b.Has(0, headersEnd)) {
    return Fail("BMP: information header of " + std::to_string(infoSize) + " bytes ends past " +
                std::to_string(size) + " bytes");
  }

  Layout l;
  l.core = infoSize == kCoreInfoSize;
  int64_t width = 0;
  int64_t rawHeight = 0;
  uint32_t coloursUsed = 0;
  size_t bitCountField = kBitCountField;
  // The core header has unsigned sides and no colour count or compression field. Its pictures are
  // therefore never top-down, are uncompressed, and carry a full colour table, since coloursUsed
  // stays 0.
  if (l.core) {
    width = b.U16At(kCoreWidthField);
    rawHeight = b.U16At(kCoreHeightField);
    l.bitCount = b.U16At(kCoreBitCountField);
    bitCountField = kCoreBitCountField;
  } else {
    // Sides are read signed and kept in 64 bits, so a negative width is caught below and a height
    // can be negated without overflow.
    width = b.I32At(kWidthField);
    rawHeight = b.I32At(kHeightField);
    l.bitCount = b.U16At(kBitCountField);
    l.compression = b.U32At(kCompressionField);
    coloursUsed = b.U32At(kColoursUsedField);
  }
  const size_t widthField = l.core ? kCoreWidthField : kWidthField;
  const size_t heightField = l.core ? kCoreHeightField : kHeightField;
  const uint32_t pixelOffset = b.U32At(kPixelOffsetField);

  if (width <= 0)
    return Fail("BMP: width " + std::to_string(width) + " is not positive" + At(widthField));
  if (rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min()) {
    return Fail("BMP: height " + std::to_string(rawHeight) + " is invalid" + At(heightField));
  }
  l.topDown = rawHeight < 0;
  const int64_t height = l.topDown ? -rawHeight : rawHeight;
  // Each side is bounded before the product is formed, and the product is taken in 64 bits. Both
  // sides then fit an int for the narrowing below.
  if (width > Surface::kMaxSide || height > Surface::kMaxSide ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > Surface::kMaxPixels) {
    return Fail("BMP: size " + std::to_string(width) + "x" + std::to_string(height) +
                " is above the surface limits" + At(widthField));
  }
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);

  const bool depthKnown =
      l.core ? (l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 || l.bitCount == 24)
             : (l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 || l.bitCount == 16 ||
                l.bitCount == 24 || l.bitCount == 32);
  if (!depthKnown) {
    return Fail("BMP: unsupported bit count " + std::to_string(l.bitCount) + At(bitCountField));
  }

  // Moves forward over whatever follows the headers, first the masks and then the colour table,
  // and ends as the lowest offset the pixels may have. A 40-byte header with 256 four-byte colours
  // gives 54 + 1024 = 1078.
  size_t tableStart = headersEnd;
  const bool compressionFits =
      l.compression == kCompressionNone || (l.compression == kCompressionRle8 && l.bitCount == 8) ||
      (l.compression == kCompressionRle4 && l.bitCount == 4) ||
      (l.compression == kCompressionMasks && (l.bitCount == 16 || l.bitCount == 32));
  if (!compressionFits) {
    return Fail("BMP: compression " + std::to_string(l.compression) + " with " +
                std::to_string(l.bitCount) + " bits is not supported" + At(kCompressionField));
  }
  // DecodeRle counts its lines upwards from the bottom and has no case for the other order.
  if (IsRle(l.compression) && l.topDown) {
    return Fail("BMP: a run-length picture must be stored bottom-up, not with height " +
                std::to_string(rawHeight) + At(kHeightField));
  }
  if (l.compression == kCompressionMasks) {
    // A 40-byte header keeps its masks just after it; longer headers hold them.
    if (infoSize == kBmpInfoHeaderSize) {
      if (!b.Has(kMasksField, kMaskBytes))
        return Fail("BMP: colour masks end past the file" + At(kMasksField));
      tableStart += kMaskBytes;
    }
    // For a longer header no separate bounds check is needed: the shortest, 52 bytes, ends at byte
    // 66, exactly where the masks end.
    Result<Masks> masks = MakeMasks(b.U32At(kMasksField), b.U32At(kMasksField + 4),
                                    b.U32At(kMasksField + 8), l.bitCount, kMasksField);
    if (!masks) return Fail(masks.error());
    l.masks = masks.value();
  } else if (l.bitCount == 16) {
    // These constants pass both of MakeChannel's tests, so the result is taken without a check.
    l.masks = MakeMasks(0x7C00, 0x03E0, 0x001F, 16, kMasksField).take();  // 5-5-5
  } else if (l.bitCount == 32) {
    // These are the masks that set `standard`, so plain 32-bit rows take the direct byte copy in
    // DecodeRows.
    l.masks = MakeMasks(0x00FF0000, 0x0000FF00, 0x000000FF, 32, kMasksField).take();
  }

  // Deeper pictures do not use a colour table. One that is present anyway is passed over, because
  // the pixels are found through pixelOffset.
  if (l.bitCount <= 8) {
    const uint32_t maxColours = 1u << l.bitCount;
    if (coloursUsed > maxColours) {
      return Fail("BMP: colour count " + std::to_string(coloursUsed) + " exceeds " +
                  std::to_string(maxColours) + " for " + std::to_string(l.bitCount) + " bits" +
                  At(kColoursUsedField));
    }
    // A stored count of 0 means the full table, 16 entries for 4 bits. A smaller count gives a
    // short palette, which PaletteColour allows for.
    const size_t count = coloursUsed != 0 ? coloursUsed : maxColours;
    const size_t entryBytes = l.core ? kCoreColourEntryBytes : kColourEntryBytes;
    if (!b.Has(tableStart, count * entryBytes)) {
      return Fail("BMP: colour table of " + std::to_string(count) + " entries ends past the file" +
                  At(tableStart));
    }
    l.palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      // The Has check above covers the whole table, so this span needs no null test.
      const uint8_t* e = b.SpanAt(tableStart + i * entryBytes, entryBytes);
      // Entries are stored blue, green, red; the fourth byte of the longer form is ignored.
      l.palette[i] = static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
    tableStart += count * entryBytes;
  }
  // A gap between the table and the pixels is accepted, an overlap is not.
  if (pixelOffset < tableStart) {
    return Fail("BMP: pixel data offset " + std::to_string(pixelOffset) +
                " lies inside the headers or colour table" + At(kPixelOffsetField));
  }
  if (pixelOffset > size) {
    return Fail("BMP: pixel data offset " + std::to_string(pixelOffset) + " is past the end of " +
                std::to_string(size) + " bytes" + At(kPixelOffsetField));
  }
  l.pixelOffset = pixelOffset;
  return l;
}

// An index past a short palette reads as black instead of running off the vector: with 16 colours
// in an 8-bit picture, index 200 gives 0.
uint32_t PaletteColour(const Layout& l, unsigned index) {
  return index < l.palette.size() ? l.palette[index] : 0;
}

// Uncompressed rows: every row is stride bytes, the last one may lack its padding.
Result<Surface> DecodeRows(ByteCursor& b, const Layout& l) {
  // Sizes are bounded by the surface limits, so 64 bits cannot overflow.
  const uint64_t rowBits = static_cast<uint64_t>(l.width) * l.bitCount;
  // Rows are padded to four bytes. Five pixels at 24 bits are 120 bits, so the stride is 16 and
  // rowBytes is 15; three such rows need 16 * 2 + 15 = 47 bytes.
  const uint64_t stride = (rowBits + 31) / 32 * 4;
  const uint64_t rowBytes = (rowBits + 7) / 8;
  const uint64_t needed = stride * static_cast<uint64_t>(l.height - 1) + rowBytes;
  // Tested before the surface is made, so a short file that claims a huge picture is refused
  // without allocating its pixels.
  if (needed > b.size() - l.pixelOffset) {
    return Fail("BMP: " + std::to_string(l.width) + "x" + std::to_string(l.height) + " pixels at " +
                std::to_string(l.bitCount) + " bits need " + std::to_string(needed) +
                " bytes from byte " + std::to_string(l.pixelOffset) + ", the file has " +
                std::to_string(b.size() - l.pixelOffset));
  }
  Result<Surface> made =
      Surface::Create(l.width, l.height, l.topDown ? RowOrder::TopDown : RowOrder::BottomUp);
  if (!made) return Fail("BMP: " + made.error());
  Surface surface = made.take();
  // The surface was created in the file's own row order, so file row r goes to Row(r) with no
  // flip.
  for (int r = 0; r < l.height; ++r) {
    const uint8_t* src = b.SpanAt(l.pixelOffset + static_cast<size_t>(r * stride), rowBytes);
    if (!src) return Fail("BMP: row " + std::to_string(r) + " ends past the file");
    uint32_t* dst = surface.Row(r);
    switch (l.bitCount) {
      case 1:
      case 4:
      case 8: {
        const int perByte = 8 / l.bitCount;
        const unsigned mask = (1u << l.bitCount) - 1;
        for (int x = 0; x < l.width; ++x) {
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 0 shifts by 4
          // and x = 1 by 0; at 1 bit, x = 3 shifts by 4.
          const int shift = (perByte - 1 - x % perByte) * l.bitCount;
          dst[x] = PaletteColour(l, (src[x / perByte] >> shift) & mask);
        }
        break;
      }
      case 16:
        for (int x = 0; x < l.width; ++x) {
          // Pixels are little-endian, low byte first. With the 5-5-5 masks, 0x7FFF has all three
          // channels at 31 and becomes 0xFFFFFF.
          dst[x] = l.masks.Pixel(static_cast<uint32_t>(src[2 * x] | src[2 * x + 1] << 8));
        }
        break;
      case 24:
        for (int x = 0; x < l.width; ++x) {
          const uint8_t* p = src + 3 * static_cast<size_t>(x);
          dst[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
        break;
      case 32:
        for (int x = 0; x < l.width; ++x) {
          const uint8_t* p = src + 4 * static_cast<size_t>(x);
          if (l.masks.standard) {
            dst[x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
          } else {
            // The bytes are widened to unsigned before shifting, since p[3] << 24 as an int could
            // reach the sign bit. The fourth byte counts here because a custom mask may use it.
            dst[x] = l.masks.Pixel(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                   static_cast<uint32_t>(p[2]) << 16 |
                                   static_cast<uint32_t>(p[3]) << 24);
          }
        }
        break;
    }
  }
  return surface;
}

// Run-length pixels (RLE8, RLE4), bottom-up. Pixels the data never reaches
// (skipped by a delta, the rest of a line or of the picture) keep colour-table
// entry 0; pixels of a run past the end of a line are dropped. Data that ends
// without an end-of-bitmap escape ends the picture there, but a delta or an
// absolute run cut off by the end of the data refuses the file.
Result<Surface> DecodeRle(ByteCursor& b, const Layout& l) {
  // There is no size check against the data as in DecodeRows, because a run-length stream may
  // leave out pixels. The fill colour supplies those.
  Result<Surface> made =
      Surface::Create(l.width, l.height, RowOrder::BottomUp, PaletteColour(l, 0));
  if (!made) return Fail("BMP: " + made.error());
  Surface surface = made.take();
  const bool four = l.compression == kCompressionRle4;
  // Positions in this cursor count from the start of the pixels; `at` adds pixelOffset back so
  // that messages name a byte of the file.
  ByteCursor data = b.Sub(l.pixelOffset, b.size() - l.pixelOffset);
  int x = 0;
  int y = 0;
  // Tests the column alone. The row is valid because the loop below runs while y is under the
  // height, and y changes only after the pixels of a step are drawn.
  auto put = [&](int column, unsigned index) {
    if (column < l.width) surface.Row(y)[column] = PaletteColour(l, index);
  };
  // The i-th pixel of a run's byte(s): RLE4 alternates high and low nibbles.
  auto nibble = [](uint8_t byte, int i) { return i % 2 == 0 ? byte >> 4 : byte & 0x0F; };
  // Codes come in pairs, so a single byte left at the end is ignored.
  while (y < l.height && data.remaining() >= 2) {
    const size_t at = l.pixelOffset + data.position();
    const uint8_t count = data.U8();
    const uint8_t value = data.U8();
    if (count > 0) {
      // An encoded run repeats one byte. In RLE4, count 5 with value 0x12 draws the indices 1, 2,
      // 1, 2, 1.
      for (int i = 0; i < count; ++i) put(x + i, four ? nibble(value, i) : value);
      // The column stops at the width and does not wrap to the next line. At width 10 and x = 8, a
      // run of 5 draws columns 8 and 9 and leaves x at 10, so further runs draw nothing until an
      // end of line, or a later line reached by one, resets x.
      x = std::min(x + count, l.width);
      continue;
    }
    // Ending the last line brings y to the height and stops the loop, with or without an
    // end-of-bitmap escape.
    if (value == kRleEndOfLine) {
      x = 0;
      ++y;
    } else if (value == kRleEndOfBitmap) {
      break;
    } else if (value == kRleDelta) {
      const uint8_t* step = data.Span(2);
      if (!step) return Fail("BMP: run-length delta cut off by the end of the data" + At(at));
      // A delta moves right and up from the current place and does not return x to 0. A jump past
      // the top is held at the height, which ends the loop.
      x = std::min(x + step[0], l.width);
      y = std::min(y + step[1], l.height);
    } else {
      // An absolute run of `value` pixels, its bytes padded to a 16-bit boundary.
      const size_t bytes = four ? (value + 1u) / 2 : value;
      // The value is at least 3 here, as 0 to 2 are the escapes above. Five RLE4 pixels take 3
      // bytes and one byte of padding.
      const uint8_t* run = data.Span(bytes);
      if (!run) {
        return Fail("BMP: absolute run of " + std::to_string(value) +
                    " pixels cut off by the end of the data" + At(at));
      }
      // The padding is not part of the run, so its absence at the very end of the data is
      // accepted.
      if (bytes % 2 != 0 && data.remaining() > 0) data.Skip(1);
      for (int i = 0; i < value; ++i) put(x + i, four ? nibble(run[i / 2], i) : run[i]);
      x = std::min(x + value, l.width);
    }
  }
  return surface;
}

}  // namespace

// An uncompressed and a bit-field picture both go to DecodeRows, which tells them apart by bit
// count and masks.
Result<Surface> ReadBmp(const uint8_t* data, size_t size) {
  ByteCursor b(data, size);
  Result<Layout> layout = ReadLayout(b);
  if (!layout) return Fail(layout.error());
  return IsRle(layout->compression) ? DecodeRle(b, layout.value()) : DecodeRows(b, layout.value());
}

Result<Surface> ReadBmpFile(const std::string& path) {
  // Room for the largest 32-bit picture a surface can hold, plus headers.
  constexpr uint64_t kMaxFileSize = Surface::kMaxPixels * 4 + 1024 * 1024;
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) return Fail(path + ": cannot open the file: " + opened.error());
  FileOps::FilePtr file = std::move(opened->file);
  const uint64_t length = opened->size;
  if (length > kMaxFileSize) {
    return Fail(path + ": " + std::to_string(length) + " bytes is too large for a picture");
  }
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

namespace {

// Stores the low byte first whatever the byte order of the machine. The caller must have sized
// `out` already, as nothing here grows it.
void PutU16(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The value 0x436 is stored as 36 04 00 00.
void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The file header and the 40-byte information header at the start of out.
void PutHeaders(std::vector<uint8_t>& out, uint32_t fileSize, uint32_t pixelOffset, int width,
                int height, uint16_t bitCount, uint32_t imageSize, uint32_t coloursUsed,
                uint32_t pixelsPerMetre) {
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, kFileSizeField, fileSize);
  PutU32(out, kPixelOffsetField, pixelOffset);
  PutU32(out, kInfoSizeField, kBmpInfoHeaderSize);
  PutU32(out, kWidthField, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up, so both writers must emit the lowest row first.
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

// The vector starts out zeroed, which supplies the row padding: five pixels take 15 bytes in a
// stride of 16.
std::vector<uint8_t> WriteBmp24(const Surface& surface) {
  const int width = surface.width();
  const int height = surface.height();
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const size_t headers = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  const size_t imageSize = stride * static_cast<size_t>(height);
  std::vector<uint8_t> out(headers + imageSize, 0);
  PutHeaders(out, static_cast<uint32_t>(out.size()), static_cast<uint32_t>(headers), width, height,
             24, static_cast<uint32_t>(imageSize), 0, kBmpPixelsPerMetre);
  for (int r = 0; r < height; ++r) {
    // File row 0 is the bottom of the picture.
    const uint32_t* src = surface.RowFromTop(height - 1 - r);
    uint8_t* dst = out.data() + headers + static_cast<size_t>(r) * stride;
    for (int x = 0; x < width; ++x) {
      // Bytes go out blue, green, red, and the top byte of the pixel is dropped.
      dst[3 * x] = static_cast<uint8_t>(src[x]);
      dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
    }
  }
  return out;
}

// Builds everything in front of the pixels and none of the pixels themselves; the caller appends
// those. pixelBytes counts towards the file size, while imageSize goes into its own header field
// unchanged.
std::vector<uint8_t> WriteBmp8Header(const Bmp8Header& h) {
  // The bound on pixelBytes is written as a subtraction so that it cannot overflow, and it makes
  // the file size below fit its 32-bit field.
  if (h.width <= 0 || h.height <= 0 || h.width > Surface::kMaxSide ||
      h.height > Surface::kMaxSide ||
      static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height) > Surface::kMaxPixels ||
      h.palette.size() > static_cast<size_t>(kBmpPaletteEntries) ||
      h.pixelBytes > UINT32_MAX - kBmpPalettedPixelOffset) {
    return {};
  }
  // The length does not depend on how many colours are given. Unused table entries stay zero, and
  // the pixels start at the same offset each time.
  std::vector<uint8_t> out(kBmpPalettedPixelOffset, 0);
  PutHeaders(out, static_cast<uint32_t>(kBmpPalettedPixelOffset + h.pixelBytes),
             static_cast<uint32_t>(kBmpPalettedPixelOffset), h.width, h.height, 8, h.imageSize,
             static_cast<uint32_t>(h.palette.size()), h.pixelsPerMetre);
  const size_t table = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  for (size_t i = 0; i < h.palette.size(); ++i) {
    out[table + 4 * i] = static_cast<uint8_t>(h.palette[i]);
    out[table + 4 * i + 1] = static_cast<uint8_t>(h.palette[i] >> 8);
    out[table + 4 * i + 2] = static_cast<uint8_t>(h.palette[i] >> 16);
  }
  return out;
}

// `indices` holds one byte per pixel, top row first and without padding.
std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint32_t>& palette,
                               const std::vector<uint8_t>& indices) {
  // The sides are checked first, so negative values never reach the multiplication. The limits on
  // total pixels and palette size are left to WriteBmp8Header.
  if (width <= 0 || height <= 0 || width > Surface::kMaxSide || height > Surface::kMaxSide ||
      indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return {};
  }
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t imageSize = stride * static_cast<size_t>(height);
  Bmp8Header header;
  header.width = width;
  header.height = height;
  header.palette = palette;
  header.pixelBytes = imageSize;
  header.imageSize = static_cast<uint32_t>(imageSize);
  std::vector<uint8_t> out = WriteBmp8Header(header);
  // An empty header is a refusal and must be caught before the resize, which would otherwise turn
  // it into a block of zeros.
  if (out.empty()) return {};
  // The added zeros become the row padding: width 5 has a stride of 8, so three bytes of each row
  // stay 0.
  out.resize(kBmpPalettedPixelOffset + imageSize, 0);
  for (int r = 0; r < height; ++r) {
    // File row 0 takes the last row of `indices`, which turns the top-first input into bottom-up
    // storage.
    const uint8_t* src = indices.data() + static_cast<size_t>(height - 1 - r) * width;
    std::copy_n(src, width, out.data() + kBmpPalettedPixelOffset + static_cast<size_t>(r) * stride);
  }
  return out;
}
