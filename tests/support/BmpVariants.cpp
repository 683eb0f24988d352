/*
 * Builds BMP files byte by byte in memory, along with the pictures a reader should get back from
 * them. Direct colours go through Pack, which squeezes the channels into bit masks; paletted rows
 * go through PutIndex or, for run-length files, EncodeRow. Headers lays out the 40-byte and V4
 * forms, while Core and Core24 write the shorter OS/2 header themselves. Pixel rows are written
 * bottom row first, and buffers start zeroed so that padding and unset fields need no code.
 */
#include "tests/support/BmpVariants.h"

#include <bit>
#include <cassert>
#include <cmath>

namespace {

// Values for the header's compression field; 0 there means plain pixels.
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

// Low byte first, as BMP wants on any host. Bits of v above the lowest 16 are dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes in a stored row, padded to a multiple of four: 3 pixels of 24 bits are 72 bits, and (72 +
// 31) / 32 * 4 = 12.
size_t Stride(int width, int bitCount) {
  return (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
}

// File header and a 40-byte (or longer) information header; the pixels start
// at pixelOffset and the file is that long plus pixelBytes.
std::vector<uint8_t> Headers(uint32_t infoSize, int width, int height, int bitCount,
                             uint32_t compression, uint32_t coloursUsed, size_t pixelOffset,
                             size_t pixelBytes) {
  std::vector<uint8_t> b(pixelOffset + pixelBytes, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(pixelOffset));
  Put32(b, 14, infoSize);
  Put32(b, 18, static_cast<uint32_t>(width));
  // A positive height tells the reader that the bottom row comes first, so callers must store
  // their rows that way.
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bitCount));
  Put32(b, 30, compression);
  Put32(b, 34, static_cast<uint32_t>(pixelBytes));
  Put32(b, 46, coloursUsed);
  return b;
}

// Entries are stored blue, green, red. With 4-byte entries the last byte keeps the buffer's zero.
// The buffer must already reach past the table's end.
void PutTable(std::vector<uint8_t>& b, size_t at, const std::vector<uint32_t>& palette,
              size_t entryBytes) {
  for (size_t i = 0; i < palette.size(); ++i) {
    b[at + entryBytes * i] = static_cast<uint8_t>(palette[i]);
    b[at + entryBytes * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    b[at + entryBytes * i + 2] = static_cast<uint8_t>(palette[i] >> 16);
  }
}

// The largest value a mask's field can hold: 0x07E0 shifted down by 5 is 63. The mask's bits have
// to be adjacent.
uint64_t MaxOf(uint32_t mask) {
  return mask == 0 ? 0 : uint64_t{mask} >> std::countr_zero(mask);
}

// An 8-bit channel value in a mask's bits, rounded to the nearest step.
uint32_t Encode(uint32_t channel8, uint32_t mask) {
  if (mask == 0) return 0;
  const uint64_t max = MaxOf(mask);
  // Adding 127 before dividing by 255 rounds to the nearest step: 128 in five bits is (128 * 31 +
  // 127) / 255 = 16. The product needs 64 bits when the mask is wide.
  const uint64_t v = (channel8 * max + 127) / 255;
  return static_cast<uint32_t>(v << std::countr_zero(mask));
}

// What a reader makes of a channel: the value scaled back to 8 bits, rounding.
uint32_t Decode(uint32_t pixel, uint32_t mask) {
  // A zero mask has 32 trailing zeros, and shifting a 32-bit value that far is undefined.
  if (mask == 0) return 0;
  // The way back from Encode's example: 16 * 255 / 31 is 131.6, so a channel of 128 is read as
  // 132.
  const double v = static_cast<double>((pixel & mask) >> std::countr_zero(mask));
  return static_cast<uint32_t>(std::lround(v * 255.0 / static_cast<double>(MaxOf(mask))));
}

// The fields are joined with OR, so the masks must not overlap. With k565, 0xFF0000 becomes
// 0xF800.
uint32_t Pack(uint32_t colour, const BmpVariants::Masks& m) {
  return Encode(colour >> 16 & 0xFF, m.red) | Encode(colour >> 8 & 0xFF, m.green) |
         Encode(colour & 0xFF, m.blue) | m.alpha;
}

std::vector<uint32_t> Opaque(const std::vector<uint32_t>& palette) {
  std::vector<uint32_t> out;
  for (uint32_t c : palette) out.push_back(c & 0x00FFFFFF);
  return out;
}

// One stored row of a paletted picture (stored row 0 is its bottom row).
std::vector<uint8_t> StoredRow(const PalettedPicture& p, int r) {
  std::vector<uint8_t> row;
  for (int x = 0; x < p.width; ++x) row.push_back(p.IndexAt(x, p.height - 1 - r));
  return row;
}

// The leftmost pixel takes the highest bits: at 4 bits, x = 3 lands in the low half of byte 1. The
// index is ORed in, so the row must start zeroed and the index must fit in bitCount bits.
void PutIndex(uint8_t* row, int x, int bitCount, uint8_t index) {
  const int perByte = 8 / bitCount;
  const int shift = (perByte - 1 - x % perByte) * bitCount;
  row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | index << shift);
}

// One row as run-length commands: equal neighbours as runs, the rest in
// absolute runs of three or more, the odd one or two as short runs.
void EncodeRow(const std::vector<uint8_t>& row, int bitCount, std::vector<uint8_t>& out) {
  const bool four = bitCount == 4;
  // A 4-bit run alternates between the two halves of its colour byte, so both halves carry the
  // index: 5 becomes 0x55.
  const auto pair = [four](uint8_t index) {
    return four ? static_cast<uint8_t>(index << 4 | index) : index;
  };
  size_t x = 0;
  while (x < row.size()) {
    // The count is stored in one byte, so a longer run is split at 255.
    size_t same = 1;
    while (x + same < row.size() && row[x + same] == row[x] && same < 255) ++same;
    if (same >= 2) {
      out.push_back(static_cast<uint8_t>(same));
      out.push_back(pair(row[x]));
      x += same;
      continue;
    }
    // Distinct pixels up to the next pair of equal ones.
    size_t n = 1;
    while (x + n < row.size() && n < 255 &&
           !(x + n + 1 < row.size() && row[x + n] == row[x + n + 1]))
      ++n;
    // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and delta, so an
    // absolute run cannot be shorter than three.
    if (n < 3) {
      for (size_t i = 0; i < n; ++i) {
        out.push_back(1);
        out.push_back(pair(row[x + i]));
      }
    } else {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(n));
      size_t bytes = 0;
      for (size_t i = 0; i < n; ++i) {
        if (!four) {
          out.push_back(row[x + i]);
          ++bytes;
        } else if (i % 2 == 0) {
          // An even pixel opens a new byte in its high half; the odd one after it fills the low
          // half.
          out.push_back(static_cast<uint8_t>(row[x + i] << 4));
          ++bytes;
        } else {
          out.back() = static_cast<uint8_t>(out.back() | row[x + i]);
        }
      }
      // Three pixels take 3 bytes at 8 bits and get a padding byte; at 4 bits they take 2 and need
      // none.
      if (bytes % 2) out.push_back(0);  // absolute runs end on a 16-bit boundary
    }
    x += n;
  }
}

}  // namespace

// Uses the same Pack as the file writers, so the expected picture includes their rounding. The
// alpha bits are not decoded and the top byte stays zero.
Surface BmpVariants::Reduced(const Surface& picture, const Masks& masks) {
  Surface out = Surface::Create(picture.width(), picture.height()).take();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t packed = Pack(picture.PixelFromTop(x, y), masks);
      out.RowFromTop(y)[x] = Decode(packed, masks.red) << 16 | Decode(packed, masks.green) << 8 |
                             Decode(packed, masks.blue);
    }
  }
  return out;
}

Surface BmpVariants::Colours(const PalettedPicture& picture) {
  Surface out = Surface::Create(picture.width, picture.height).take();
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      out.RowFromTop(y)[x] = picture.ColourAt(x, y) & 0x00FFFFFF;
  return out;
}

std::vector<uint8_t> BmpVariants::Rgb16(const Surface& picture) {
  const size_t stride = Stride(picture.width(), 16);
  // The pixels follow the 14-byte file header and the 40-byte information header directly, at 54.
  std::vector<uint8_t> b = Headers(40, picture.width(), picture.height(), 16, 0, 0, 54,
                                   stride * static_cast<size_t>(picture.height()));
  for (int r = 0; r < picture.height(); ++r) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t v = Pack(picture.PixelFromTop(x, picture.height() - 1 - r), k555);
      Put16(b, 54 + stride * static_cast<size_t>(r) + 2 * static_cast<size_t>(x), v);
    }
  }
  return b;
}

std::vector<uint8_t> BmpVariants::BitFields(const Surface& picture, int bitCount,
                                            const Masks& masks, bool v4) {
  assert(bitCount == 16 || bitCount == 32);
  const size_t stride = Stride(picture.width(), bitCount);
  const uint32_t infoSize = v4 ? 108 : 40;
  // The pixels start at 122 with the V4 header and at 66 otherwise, where three loose masks follow
  // the short header.
  const size_t offset = v4 ? 14 + 108 : 14 + 40 + 12;
  std::vector<uint8_t> b =
      Headers(infoSize, picture.width(), picture.height(), bitCount, kBitFields, 0, offset,
              stride * static_cast<size_t>(picture.height()));
  // Both layouts have the colour masks at 54: behind the 40-byte header, or as the fields that
  // follow the first 40 bytes of the V4 header.
  Put32(b, 54, masks.red);
  Put32(b, 58, masks.green);
  Put32(b, 62, masks.blue);
  // Without v4 this offset already belongs to the first pixel.
  if (v4) Put32(b, 66, masks.alpha);
  for (int r = 0; r < picture.height(); ++r) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t v = Pack(picture.PixelFromTop(x, picture.height() - 1 - r), masks);
      const size_t at = offset + stride * static_cast<size_t>(r) +
                        static_cast<size_t>(x) * static_cast<size_t>(bitCount / 8);
      if (bitCount == 16)
        Put16(b, at, v);
      else
        Put32(b, at, v);
    }
  }
  return b;
}

std::vector<uint8_t> BmpVariants::Core(const PalettedPicture& picture, int bitCount) {
  assert(bitCount == 1 || bitCount == 4 || bitCount == 8);
  // The core header has no field for the number of colours, so the table must be full. At 4 bits
  // it has 16 entries of 3 bytes, and the pixels start at 14 + 12 + 48 = 74.
  const size_t entries = size_t{1} << bitCount;
  const size_t offset = 14 + 12 + 3 * entries;
  const size_t stride = Stride(picture.width, bitCount);
  std::vector<uint8_t> b(offset + stride * static_cast<size_t>(picture.height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 12);
  // Sizes are 16-bit fields in this header, so neither side may exceed 65535.
  Put16(b, 18, static_cast<uint32_t>(picture.width));
  Put16(b, 20, static_cast<uint32_t>(picture.height));
  Put16(b, 22, 1);
  Put16(b, 24, static_cast<uint32_t>(bitCount));
  std::vector<uint32_t> table = Opaque(picture.palette);
  // Fills a short palette up with black and cuts one longer than the table.
  table.resize(entries, 0);
  PutTable(b, 26, table, 3);
  for (int r = 0; r < picture.height; ++r) {
    const std::vector<uint8_t> row = StoredRow(picture, r);
    for (int x = 0; x < picture.width; ++x)
      PutIndex(b.data() + offset + stride * static_cast<size_t>(r), x, bitCount, row[x]);
  }
  return b;
}

std::vector<uint8_t> BmpVariants::Core24(const Surface& picture) {
  const size_t offset = 14 + 12;
  const size_t stride = Stride(picture.width(), 24);
  std::vector<uint8_t> b(offset + stride * static_cast<size_t>(picture.height()), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 12);
  Put16(b, 18, static_cast<uint32_t>(picture.width()));
  Put16(b, 20, static_cast<uint32_t>(picture.height()));
  Put16(b, 22, 1);
  Put16(b, 24, 24);
  for (int r = 0; r < picture.height(); ++r) {
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t c = picture.PixelFromTop(x, picture.height() - 1 - r);
      uint8_t* p = b.data() + offset + stride * static_cast<size_t>(r) + 3 * static_cast<size_t>(x);
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return b;
}

std::vector<uint8_t> BmpVariants::Rle(const PalettedPicture& picture, int bitCount) {
  assert(bitCount == 4 || bitCount == 8);
  std::vector<uint8_t> data;
  // Rows are encoded one at a time, so no run crosses the end of a line.
  for (int r = 0; r < picture.height; ++r) {
    EncodeRow(StoredRow(picture, r), bitCount, data);
    data.push_back(0);
    data.push_back(0);  // end of line
  }
  data.push_back(0);
  data.push_back(1);  // end of bitmap
  return RleFromData(picture.width, picture.height, bitCount, Opaque(picture.palette), data);
}

std::vector<uint8_t> BmpVariants::RleFromData(int width, int height, int bitCount,
                                              const std::vector<uint32_t>& palette,
                                              const std::vector<uint8_t>& data) {
  assert(bitCount == 4 || bitCount == 8);
  // The table holds just the colours given, and the header states their number: 4 colours put the
  // data at 54 + 16 = 70.
  const size_t offset = 14 + 40 + 4 * palette.size();
  // Run-length data has no fixed row size, so its byte count goes into the header as it is.
  std::vector<uint8_t> b = Headers(40, width, height, bitCount, bitCount == 8 ? kRle8 : kRle4,
                                   static_cast<uint32_t>(palette.size()), offset, data.size());
  PutTable(b, 54, palette, 4);
  std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
  return b;
}
