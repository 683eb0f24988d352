/*
 * Checks that BMP bytes decode to the right pixels, that malformed ones are refused with a message
 * saying what is wrong, and that the two writers lay out their bytes exactly. Input files are
 * built by BmpFields or BmpVariants, or are made by breaking a well-formed file in one place, and
 * go through ReadBmp into a Surface. Two ways of counting rows run through the tests: Row(r)
 * follows the order stored in the file, while RowFromTop and PixelFromTop follow the picture. The
 * last test repeats reading and refusal through real files on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "tests/support/BmpVariants.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"

namespace {

// Stores the low 16 bits, low byte first, as BMP does; higher bits of v are dropped. The buffer
// must already reach past at + 1, since nothing is grown here.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first: 1078, which is 0x436, is stored as 36 04 00 00 in hexadecimal.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned before the shift. As a plain int, a byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A BMP made field by field, so each test can break exactly one field.
struct BmpFields {
  int width = 3;
  int height = 2;  // negative: top-down
  int bitCount = 8;
  // Size of the header after the 14-byte file header. Build writes fields up to byte 49 of the
  // file, so it needs one of the layouts of 40 bytes or more and cannot make the 12-byte OS/2
  // header.
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;  // 0: the full 2^bitCount table
  int tableEntries = -1;     // entries actually written; -1: as coloursUsed says
  bool masks = false;        // write 8-8-8 masks after a 40-byte header
  // Pixel value at (x, stored row r): an index or a 0x00RRGGBB colour.
  std::function<uint32_t(int, int)> pixel = [](int x, int r) {
    return static_cast<uint32_t>(x + 2 * r);
  };

  // Lays out the file header, the info header, the optional masks, the colour table and the rows,
  // in that order. The fields are written as they stand, without checks, so inconsistent files can
  // be built too.
  std::vector<uint8_t> Build() const {
    const int rows = height < 0 ? -height : height;
    // Rounds a row up to a multiple of 4 bytes. 13 pixels of 1 bit give (13 + 31) / 32 * 4 = 4
    // bytes; 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16.
    const size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    // An explicit entry count wins, then coloursUsed, then the full table, 256 entries for 8 bits.
    // Above 8 bits there is no table unless one is asked for.
    const int entries = tableEntries >= 0 ? tableEntries
                        : bitCount <= 8
                            ? (coloursUsed ? static_cast<int>(coloursUsed) : 1 << bitCount)
                            : 0;
    // Masks take 12 bytes of their own only after a 40-byte header; longer headers contain them.
    // The default picture has its table at 54, its pixels at 54 + 4 * 256 = 1078 and 1086 bytes in
    // all.
    const size_t table = 14 + infoSize + (masks && infoSize == 40 ? 12 : 0);
    const size_t offset = table + 4 * static_cast<size_t>(entries);
    // Zero filled, which gives the row padding and unset header fields their value and lets the
    // 1-bit and 4-bit cases below combine pixels with OR.
    std::vector<uint8_t> b(offset + stride * rows, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, infoSize);
    Put32(b, 18, static_cast<uint32_t>(width));
    // The cast keeps the two's complement bits, so -3 is stored as 0xFFFFFFFD and read back as a
    // negative, top-down height.
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bitCount));
    Put32(b, 30, compression);
    Put32(b, 46, coloursUsed);
    // Byte 54 is right in both layouts: just behind a 40-byte header, or at the mask fields inside
    // a longer one. The order is red, green, blue.
    if (masks || (infoSize >= 52 && compression == 3)) {
      Put32(b, 54, 0x00FF0000);
      Put32(b, 58, 0x0000FF00);
      Put32(b, 62, 0x000000FF);
    }
    for (int i = 0; i < entries; ++i) {
      // Entry i: blue i, green 2i, red 3i.
      b[table + 4 * i] = static_cast<uint8_t>(i);
      b[table + 4 * i + 1] = static_cast<uint8_t>(2 * i);
      b[table + 4 * i + 2] = static_cast<uint8_t>(3 * i);
    }
    for (int r = 0; r < rows; ++r) {
      // r counts rows as they lie in the file. Which of them is the top of the picture depends
      // only on the sign of height.
      uint8_t* row = b.data() + offset + r * stride;
      for (int x = 0; x < width; ++x) {
        const uint32_t v = pixel(x, r);
        switch (bitCount) {
          case 1:
            // The leftmost pixel sits in the highest bit: x = 0 is shifted by 7, x = 7 by 0, and x
            // = 8 starts the next byte.
            row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
            break;
          case 4:
            // The left pixel of a pair takes the high half: values 1 and 2 at x = 0 and 1 make the
            // byte 0x12.
            row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
            break;
          case 8:
            row[x] = static_cast<uint8_t>(v);
            break;
          case 24:
            // Colours are stored blue, green, red, so the low byte of 0x00RRGGBB goes first.
            row[3 * x] = static_cast<uint8_t>(v);
            row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            break;
          case 32:
            row[4 * x] = static_cast<uint8_t>(v);
            row[4 * x + 1] = static_cast<uint8_t>(v >> 8);
            row[4 * x + 2] = static_cast<uint8_t>(v >> 16);
            row[4 * x + 3] = 0xAB;  // alpha, dropped by the reader
            break;
        }
      }
    }
    return b;
  }
};

// The colour Build gives table entry i, as 0x00RRGGBB: entry 4 is 0x000C0804. Each channel wraps
// at 256 just as the byte casts in Build do, so the two have to change together.
uint32_t PaletteColour(uint32_t i) {
  return ((3 * i) & 0xFF) << 16 | ((2 * i) & 0xFF) << 8 | (i & 0xFF);
}

// Expected pixels are given by stored row, so one function serves bottom-up and top-down files
// alike; only the reported row order differs.
TEST(ReadBmp, DecodesEveryDepthInStoredRowOrder) {
  struct Case {
    const char* name;
    BmpFields fields;
    std::function<uint32_t(int, int)> expect;  // by (x, stored row)
  };
  // With 5 columns and 2 rows the highest index is 4 + 2 = 6, which fits both 4 bits and the table
  // of 12 entries.
  const auto index = [](int x, int r) { return static_cast<uint32_t>(x + 2 * r); };
  // The three channels differ, so swapped bytes show up: x = 1 in row 1 gives 0x204061. Adding r
  // tells the rows apart.
  const auto colour = [](int x, int r) {
    return static_cast<uint32_t>(0x102030 * (x + 1) + r) & 0xFFFFFF;
  };
  std::vector<Case> cases;
  {
    BmpFields s;
    s.width = 13;  // 13 bits: two bytes, padded to 4
    s.height = 3;
    s.bitCount = 1;
    s.pixel = [](int x, int r) { return static_cast<uint32_t>((x + r) % 2); };
    cases.push_back({"1-bit", s, [](int x, int r) { return PaletteColour((x + r) % 2); }});
  }
  {
    BmpFields s;
    s.width = 5;
    s.bitCount = 4;
    s.pixel = index;
    cases.push_back({"4-bit", s, [](int x, int r) { return PaletteColour(x + 2 * r); }});
  }
  {
    BmpFields s;
    s.width = 5;
    s.bitCount = 8;
    // The pixels now start at 54 + 4 * 12 = 102 and not at 1078, so the reader cannot assume a
    // full table.
    s.coloursUsed = 12;
    s.pixel = index;
    cases.push_back(
        {"8-bit short table", s, [](int x, int r) { return PaletteColour(x + 2 * r); }});
  }
  {
    BmpFields s;
    s.width = 5;
    s.bitCount = 8;
    s.coloursUsed = 4;  // indices 4 and up are past the table
    s.pixel = index;
    // An index past the table must read as black without failing the file: x = 2 in row 1 is index
    // 4, the first one beyond the 4 entries.
    cases.push_back({"8-bit index past table", s,
                     [](int x, int r) { return x + 2 * r < 4 ? PaletteColour(x + 2 * r) : 0u; }});
  }
  {
    BmpFields s;
    s.width = 5;
    s.bitCount = 24;
    s.pixel = colour;
    cases.push_back({"24-bit", s, colour});
  }
  {
    BmpFields s;
    s.width = 4;
    s.height = -3;
    s.bitCount = 24;
    s.pixel = colour;
    cases.push_back({"24-bit top-down", s, colour});
  }
  {
    BmpFields s;
    s.width = 3;
    s.bitCount = 32;
    s.pixel = colour;
    cases.push_back({"32-bit", s, colour});
  }
  {
    BmpFields s;
    s.width = 3;
    s.bitCount = 32;
    s.compression = 3;
    // Puts the three masks between the 40-byte header and the pixels, which moves the pixels to
    // byte 66.
    s.masks = true;
    s.pixel = colour;
    cases.push_back({"32-bit bitfields", s, colour});
  }
  {
    BmpFields s;
    s.width = 3;
    s.bitCount = 32;
    // The masks flag stays off: with this header size and compression 3, Build writes the masks
    // inside the header and adds no bytes for them.
    s.infoSize = 124;
    s.compression = 3;
    s.pixel = colour;
    cases.push_back({"32-bit V5 bitfields", s, colour});
  }
  {
    BmpFields s;
    s.width = 6;
    s.height = -2;
    s.bitCount = 8;
    // The table follows the longer header, at 14 + 108 = 122, so its place has to be worked out
    // from the header size.
    s.infoSize = 108;
    s.pixel = index;
    cases.push_back(
        {"8-bit V4 top-down", s, [](int x, int r) { return PaletteColour(x + 2 * r); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.fields.Build();
    Result<Surface> got = ReadBmp(bytes.data(), bytes.size());
    ASSERT_TRUE(got.ok()) << got.error();
    const int rows = c.fields.height < 0 ? -c.fields.height : c.fields.height;
    EXPECT_EQ(got->width(), c.fields.width);
    EXPECT_EQ(got->height(), rows);
    // The reader keeps the file's row order and reports it; it does not turn the rows over.
    EXPECT_EQ(got->rowOrder(), c.fields.height < 0 ? RowOrder::TopDown : RowOrder::BottomUp);
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < c.fields.width; ++x)
        EXPECT_EQ(got->Row(r)[x], c.expect(x, r)) << "x " << x << " stored row " << r;
  }
}

TEST(ReadBmp, IgnoresBytesAfterThePixels) {
  BmpFields s;
  std::vector<uint8_t> bytes = s.Build();
  bytes.resize(bytes.size() + 100, 0xEE);
  Result<Surface> got = ReadBmp(bytes.data(), bytes.size());
  ASSERT_TRUE(got.ok()) << got.error();
  // x = 2 in stored row 1 has index 2 + 2 * 1 = 4. It is the last pixel of the file, the one
  // closest to the added bytes.
  EXPECT_EQ(got->Row(1)[2], PaletteColour(4));
}

TEST(ReadBmp, AcceptsALastRowWithoutPadding) {
  BmpFields s;
  s.width = 5;
  s.bitCount = 24;  // rows of 15 bytes padded to 16
  std::vector<uint8_t> bytes = s.Build();
  // The first byte removed is the padding of the last row. The second one is the red byte of the
  // last pixel, and from there on the file is too short.
  bytes.pop_back();
  EXPECT_TRUE(ReadBmp(bytes.data(), bytes.size()).ok());
  bytes.pop_back();
  EXPECT_FALSE(ReadBmp(bytes.data(), bytes.size()).ok());
}

// A picture with smooth ramps, hard edges and pure green, for the direct-colour variants.
Surface ColourPicture(int width, int height) {
  Surface s = Surface::Create(width, height).take();
  // Red climbs by 37 a column and wraps at x = 7 (259 becomes 3), which makes the hard edge. Green
  // climbs mainly by row, and blue falls by 19 a column.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.RowFromTop(y)[x] = static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
                           static_cast<uint32_t>((y * 61 + x) & 0xFF) << 8 |
                           static_cast<uint32_t>((255 - x * 19) & 0xFF);
  // Full green alone in one corner and full white in the other put the channels at both ends of
  // their range, where scaling errors show.
  s.RowFromTop(0)[0] = 0x0000FF00;
  s.RowFromTop(height - 1)[width - 1] = 0x00FFFFFF;
  return s;
}

// Indices with runs of equal pixels and stretches of distinct ones, so
// run-length files hold both kinds of run.
PalettedPicture IndexedPicture(int width, int height, int colours) {
  PalettedPicture p;
  p.width = width;
  p.height = height;
  // Steps by a different amount in each channel, so a wrong index gives a visibly wrong colour.
  // The indices are bytes, so colours must lie between 1 and 256.
  for (int i = 0; i < colours; ++i)
    p.palette.push_back(static_cast<uint32_t>(0x00102030 + 0x00070b0d * i) & 0x00FFFFFF);
  // Row y starts with 5 + y equal pixels. After them, with 16 colours, neighbours differ: in row
  // 0, x = 5 gives 35 % 16 = 3 and x = 6 gives 42 % 16 = 10.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.indices.push_back(
          static_cast<uint8_t>(x < 5 + y ? y % colours : (x * 7 + y * 3) % colours));
  return p;
}

// Every variant decodes to the same pixels as the 24-bit file of what it
// holds: the reduced colours for bit fields, the palette's for indices.
TEST(ReadBmp, VariantsDecodeLikeTheir24BitEquivalent) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Surface holds;  // the picture the file stores, as a reader must return it
  };
  const Surface colours = ColourPicture(11, 6);
  const PalettedPicture indexed = IndexedPicture(23, 5, 16);
  const PalettedPicture indexedOdd = IndexedPicture(9, 4, 7);
  const PalettedPicture many = IndexedPicture(300, 3, 256);  // runs longer than 255
  const PalettedPicture twoColour = IndexedPicture(21, 3, 2);
  using M = BmpVariants::Masks;
  // Red, green and blue masks come first; the fourth covers the remaining bits of the pixel and
  // must not reach the colour.
  const M k444{0x0F00, 0x00F0, 0x000F, 0xF000};
  // Channels wider than 8 bits, so the reader has to scale down as well as up.
  const M k101010{0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
  const M kBgr{0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  // A mask of 0 is allowed and means the channel is absent, unlike a mask with a gap, which
  // RefusesMalformedVariants expects to be refused.
  const M kNoGreen{0x00FF0000, 0, 0x000000FF, 0};
  // Only the low 8 of the 16 bits carry colour, with 3, 3 and 2 bits, so each channel needs its
  // own scale.
  const M k332{0xE0, 0x1C, 0x03, 0};
  std::vector<Case> cases;
  // This file is made without masks being passed; the reader must take 5-5-5 as the layout of
  // plain 16-bit pixels.
  cases.push_back({"16-bit 5-5-5", BmpVariants::Rgb16(colours),
                   BmpVariants::Reduced(colours, BmpVariants::k555)});
  cases.push_back({"16-bit bit fields 5-6-5",
                   BmpVariants::BitFields(colours, 16, BmpVariants::k565),
                   BmpVariants::Reduced(colours, BmpVariants::k565)});
  cases.push_back({"16-bit bit fields 5-5-5",
                   BmpVariants::BitFields(colours, 16, BmpVariants::k555),
                   BmpVariants::Reduced(colours, BmpVariants::k555)});
  cases.push_back({"16-bit 4-4-4-4 in a V4 header", BmpVariants::BitFields(colours, 16, k444, true),
                   BmpVariants::Reduced(colours, k444)});
  cases.push_back({"16-bit 3-3-2", BmpVariants::BitFields(colours, 16, k332),
                   BmpVariants::Reduced(colours, k332)});
  cases.push_back({"32-bit 10-10-10-2 in a V4 header",
                   BmpVariants::BitFields(colours, 32, k101010, true),
                   BmpVariants::Reduced(colours, k101010)});
  cases.push_back({"32-bit bit fields blue first", BmpVariants::BitFields(colours, 32, kBgr),
                   BmpVariants::Reduced(colours, kBgr)});
  cases.push_back({"32-bit bit fields without green", BmpVariants::BitFields(colours, 32, kNoGreen),
                   BmpVariants::Reduced(colours, kNoGreen)});
  cases.push_back({"RLE8", BmpVariants::Rle(indexed, 8), BmpVariants::Colours(indexed)});
  // Row 0 has 295 pixels after its opening run of 5, and a run's count is a single byte, so the
  // stretch cannot be stored as one run.
  cases.push_back({"RLE8 of long runs", BmpVariants::Rle(many, 8), BmpVariants::Colours(many)});
  cases.push_back({"RLE4", BmpVariants::Rle(indexed, 4), BmpVariants::Colours(indexed)});
  cases.push_back(
      {"RLE4 odd width", BmpVariants::Rle(indexedOdd, 4), BmpVariants::Colours(indexedOdd)});
  // The OS/2 files have a 12-byte header with 16-bit sizes and table entries of three bytes, so
  // they exercise a separate way through the headers.
  cases.push_back({"OS/2 1-bit", BmpVariants::Core(twoColour, 1), BmpVariants::Colours(twoColour)});
  cases.push_back({"OS/2 4-bit", BmpVariants::Core(indexed, 4), BmpVariants::Colours(indexed)});
  cases.push_back({"OS/2 8-bit", BmpVariants::Core(many, 8), BmpVariants::Colours(many)});
  cases.push_back(
      {"OS/2 24-bit", BmpVariants::Core24(colours), colours.WithRowOrder(RowOrder::TopDown)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected picture also goes through the 24-bit writer and the reader, so both sides are
    // compared as decoded files. The 24-bit decoding itself is checked against fixed values in
    // DecodesEveryDepthInStoredRowOrder.
    const std::vector<uint8_t> plain = WriteBmp24(c.holds);
    Result<Surface> want = ReadBmp(plain.data(), plain.size());
    ASSERT_TRUE(want.ok()) << want.error();
    Result<Surface> got = ReadBmp(c.file.data(), c.file.size());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->rowOrder(), RowOrder::BottomUp);
    ExpectSamePixels(got.value(), want.value(), c.name);
  }
  // The scaling rounds: a 5-bit 16 is 132, a 6-bit 33 is 134, 31 and 63 are 255.
  Surface probe = Surface::Create(2, 1).take();
  // 0x84 is 132 and 0x86 is 134. On the way in, 132 * 31 / 255 rounds to 16 and 134 * 63 / 255 to
  // 33, the values the comment above scales back.
  probe.RowFromTop(0)[0] = 0x00848684;
  probe.RowFromTop(0)[1] = 0x00FFFFFF;
  const std::vector<uint8_t> file = BmpVariants::BitFields(probe, 16, BmpVariants::k565);
  // Pixels start at 66, behind 54 bytes of headers and 12 of masks, low byte first. The expected
  // value is 0x8430.
  EXPECT_EQ(file[66] | file[67] << 8, 16 << 11 | 33 << 5 | 16);
  Result<Surface> scaled = ReadBmp(file.data(), file.size());
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  EXPECT_EQ(scaled->PixelFromTop(0, 0), 0x00848684u);
  EXPECT_EQ(scaled->PixelFromTop(1, 0), 0x00FFFFFFu);
}

// Run-length escapes written by hand: deltas, early and missing ends, runs
// past the end of a line. Pixels the data never reaches keep entry 0.
TEST(ReadBmp, RunLengthEscapesStayInsideThePicture) {
  // Entry 0 is black, so pixels that the data never reaches compare equal to untouched ones in the
  // expected surface.
  const std::vector<uint32_t> palette = {0x000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* name;
    int bitCount;
    // Only the run-length bytes; the headers and the table are put around them in the loop below.
    std::vector<uint8_t> data;
    std::vector<std::vector<int>> storedRows;  // 4 x 3 indices, stored row 0 (the bottom) first
  };
  // Bytes come in pairs of count and index. After a count of 0, the second byte means end of line
  // (0), end of bitmap (1), a move (2) or that many literal pixels, padded to an even byte count.
  // In the first case 2, 1 sets two pixels to 1; 0, 2, 1, 1 moves one right and one up, from x = 2
  // to x = 3 in row 1; 1, 2 sets that pixel to 2; 0, 1 ends.
  const std::vector<Case> cases = {
      {"delta", 8, {2, 1, 0, 2, 1, 1, 1, 2, 0, 1}, {{1, 1, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 0}}},
      {"end of line leaves the rest",
       8,
       {1, 3, 0, 0, 2, 2, 0, 0, 4, 1, 0, 1},
       {{3, 0, 0, 0}, {2, 2, 0, 0}, {1, 1, 1, 1}}},
      {"early end of bitmap", 8, {4, 2, 0, 1, 4, 3}, {{2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"data ends without end of bitmap",
       8,
       {4, 2, 0, 0, 3, 1},
       {{2, 2, 2, 2}, {1, 1, 1, 0}, {0, 0, 0, 0}}},
      {"a lone last byte is ignored", 8, {4, 2, 0}, {{2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"run past the line is cut, not wrapped",
       8,
       {9, 3, 1, 1, 0, 0, 1, 2},
       {{3, 3, 3, 3}, {2, 0, 0, 0}, {0, 0, 0, 0}}},
      {"absolute run past the line is cut",
       8,
       {0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 1, 3},
       {{1, 2, 3, 1}, {3, 0, 0, 0}, {0, 0, 0, 0}}},
      {"delta past the top ends the picture",
       8,
       {1, 1, 0, 2, 0, 9, 4, 3},
       {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"delta past the right edge waits for the end of line",
       8,
       {0, 2, 200, 0, 1, 1, 0, 0, 1, 2},
       {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}}},
      {"rows past the top are ignored",
       8,
       {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 1, 0, 0},
       {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}},
      {"index past the table reads black",
       8,
       {2, 9, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"RLE4 run alternates nibbles",
       4,
       {3, 0x12, 0, 0, 4, 0x30},
       {{1, 2, 1, 0}, {3, 0, 3, 0}, {0, 0, 0, 0}}},
      {"RLE4 absolute run of three",
       4,
       {0, 3, 0x12, 0x30, 0, 1},
       {{1, 2, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = BmpVariants::RleFromData(4, 3, c.bitCount, palette, c.data);
    Result<Surface> got = ReadBmp(file.data(), file.size());
    ASSERT_TRUE(got.ok()) << got.error();
    // Bottom-up, so that Row(r) counts from the bottom of the picture just as storedRows does.
    Surface want = Surface::Create(4, 3, RowOrder::BottomUp).take();
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < 4; ++x) {
        const int index = c.storedRows[static_cast<size_t>(r)][static_cast<size_t>(x)];
        want.Row(r)[x] = index < static_cast<int>(palette.size()) ? palette[index] : 0;
      }
    ExpectSamePixels(got.value(), want, c.name);
  }
}

TEST(ReadBmp, RefusesMalformedVariants) {
  // Two entries take 8 bytes, so the run-length data starts at 54 + 8 = 62, the position the first
  // case expects in its message.
  const std::vector<uint32_t> palette = {0x000000, 0x00FF0000};
  const Surface colours = ColourPicture(3, 2);
  const PalettedPicture indexed = IndexedPicture(5, 2, 4);
  struct Case {
    const char* name;
    // A fragment the message must contain. Where it names a byte, that is the offset of the
    // offending field from the start of the file.
    const char* says;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases = {
      {"delta cut off", "delta cut off by the end of the data (byte 62)",
       BmpVariants::RleFromData(4, 3, 8, palette, {0, 2, 1})},
      {"absolute run cut off", "absolute run of 5 pixels cut off",
       BmpVariants::RleFromData(4, 3, 8, palette, {1, 1, 0, 5, 1, 2})},
      {"RLE4 absolute run cut off", "absolute run of 4 pixels",
       BmpVariants::RleFromData(4, 3, 4, palette, {0, 4, 0x11})},
  };
  // Takes the file by value, so each case breaks its own copy and the well-formed original stays
  // usable for the next one.
  auto patched = [](std::vector<uint8_t> b, const std::function<void(std::vector<uint8_t>&)>& f) {
    f(b);
    return b;
  };
  const std::vector<uint8_t> rle = BmpVariants::Rle(indexed, 8);
  // The size stays 5 x 2 and only the sign changes, so the refusal can come only from the row
  // direction.
  cases.push_back({"run-length stored top-down", "bottom-up",
                   patched(rle, [](auto& b) { Put32(b, 22, static_cast<uint32_t>(-2)); })});
  cases.push_back({"RLE8 with 4 bits", "compression 1 with 4 bits",
                   patched(rle, [](auto& b) { Put16(b, 28, 4); })});
  const std::vector<uint8_t> fields = BmpVariants::BitFields(colours, 16, BmpVariants::k565);
  // 0x1F0000 is 2031616: an unbroken run of five bits, but all of them above bit 15.
  cases.push_back({"16-bit mask past 16 bits", "red mask 2031616 reaches past 16 bits (byte 54)",
                   patched(fields, [](auto& b) { Put32(b, 54, 0x1F0000); })});
  // 5 is 101 in binary: two bits with a hole between them.
  cases.push_back({"blue mask with a gap", "blue mask 5 is not one run of bits (byte 62)",
                   patched(fields, [](auto& b) { Put32(b, 62, 5); })});
  cases.push_back({"bit fields on 24 bits", "compression 3 with 24 bits",
                   patched(fields, [](auto& b) { Put16(b, 28, 24); })});
  // The masks fill bytes 54 to 65, so 60 bytes end in the middle of the second one.
  cases.push_back({"masks past the file", "colour masks end past the file",
                   patched(fields, [](auto& b) { b.resize(60); })});
  // A row is 6 bytes of pixels and 2 of padding. Cutting 4 takes the padding and the last pixel;
  // cutting the padding alone would not do, since a last row without it is accepted.
  cases.push_back(
      {"16-bit pixels cut", "need", patched(fields, [](auto& b) { b.resize(b.size() - 4); })});
  // In this header the width is at byte 18, the height at 20 and the bit count at 24, each 16 bits
  // wide, and the table starts at 26.
  const std::vector<uint8_t> core = BmpVariants::Core(indexed, 8);
  cases.push_back({"OS/2 with 16 bits", "bit count 16 (byte 24)",
                   patched(core, [](auto& b) { Put16(b, 24, 16); })});
  cases.push_back({"OS/2 width 0", "byte 18", patched(core, [](auto& b) { Put16(b, 18, 0); })});
  cases.push_back({"OS/2 height 0", "byte 20", patched(core, [](auto& b) { Put16(b, 20, 0); })});
  // Leaves 200 of the 256 three-byte entries.
  cases.push_back({"OS/2 colour table cut", "colour table of 256 entries",
                   patched(core, [](auto& b) { b.resize(26 + 3 * 200); })});
  // Points at the last table entry, byte 791, while the table ends at 26 + 768 = 794.
  cases.push_back({"OS/2 pixel offset inside the table", "inside the headers",
                   patched(core, [](auto& b) { Put32(b, 10, 26 + 3 * 255); })});
  cases.push_back(
      {"OS/2 pixels cut", "need", patched(core, [](auto& b) { b.resize(b.size() - 4); })});
  // The headers need 14 + 12 = 26 bytes.
  cases.push_back({"OS/2 header cut", "ends past", patched(core, [](auto& b) { b.resize(24); })});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Surface> got = ReadBmp(c.file.data(), c.file.size());
    // Stops the test here on an unexpected success, because the next line asks for an error that
    // would not exist.
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find(c.says), std::string::npos) << got.error();
  }
}

TEST(ReadBmp, RefusesMalformedFiles) {
  struct Case {
    const char* name;
    const char* says;  // a fragment the error must contain: what and where
    // Edits a fresh copy of the well-formed file in place; it may change fields, shorten the file
    // or do both.
    std::function<void(std::vector<uint8_t>&)> breakIt;
  };
  const Case cases[] = {
      {"empty", "too short", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"only the file header", "too short", [](std::vector<uint8_t>& b) { b.resize(14); }},
      {"signature", "signature", [](std::vector<uint8_t>& b) { b[1] = 'A'; }},
      // 12 is the OS/2 core header: its 16-bit height is the high half of the width here.
      {"core header over 40-byte fields", "byte 20",
       [](std::vector<uint8_t>& b) { Put32(b, 14, 12); }},
      {"odd header size", "header size 41", [](std::vector<uint8_t>& b) { Put32(b, 14, 41); }},
      {"header past end", "ends past",
       [](std::vector<uint8_t>& b) {
         // The header now claims to end at 14 + 124 = 138, past the 100 bytes that are left.
         Put32(b, 14, 124);
         b.resize(100);
       }},
      {"zero width", "byte 18", [](std::vector<uint8_t>& b) { Put32(b, 18, 0); }},
      {"negative width", "width -3",
       [](std::vector<uint8_t>& b) { Put32(b, 18, static_cast<uint32_t>(-3)); }},
      {"zero height", "byte 22", [](std::vector<uint8_t>& b) { Put32(b, 22, 0); }},
      {"most negative height", "byte 22",
       [](std::vector<uint8_t>& b) { Put32(b, 22, 0x80000000u); }},
      {"side above limit", "surface limits",
       [](std::vector<uint8_t>& b) { Put32(b, 18, Surface::kMaxSide + 1); }},
      {"pixels above limit", "surface limits",
       [](std::vector<uint8_t>& b) {
         Put32(b, 18, 10000);
         Put32(b, 22, 10000);
       }},
      {"width overflow", "surface limits",
       [](std::vector<uint8_t>& b) {
         // The product of the two sides does not fit in 32 bits. The limits have to be checked
         // without wrapping, or a huge picture could pass as a small one.
         Put32(b, 18, 0x7FFFFFFF);
         Put32(b, 22, 0x7FFFFFFF);
       }},
      {"width longer than the data", "need", [](std::vector<uint8_t>& b) { Put32(b, 18, 400); }},
      {"height longer than the data", "need", [](std::vector<uint8_t>& b) { Put32(b, 22, 3); }},
      {"truncated pixels", "need", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }},
      {"2 bits", "bit count 2", [](std::vector<uint8_t>& b) { Put16(b, 28, 2); }},
      {"0 bits", "bit count 0", [](std::vector<uint8_t>& b) { Put16(b, 28, 0); }},
      {"run-length on 24 bits", "compression 1 with 24 bits",
       [](std::vector<uint8_t>& b) {
         Put32(b, 30, 1);
         Put16(b, 28, 24);
       }},
      {"RLE4 on 8 bits", "compression 2 with 8 bits",
       [](std::vector<uint8_t>& b) { Put32(b, 30, 2); }},
      {"JPEG inside", "compression 4", [](std::vector<uint8_t>& b) { Put32(b, 30, 4); }},
      {"bitfields on 8 bits", "compression 3", [](std::vector<uint8_t>& b) { Put32(b, 30, 3); }},
      {"colour count above 256", "colour count 257",
       [](std::vector<uint8_t>& b) { Put32(b, 46, 257); }},
      {"colour count huge", "byte 46", [](std::vector<uint8_t>& b) { Put32(b, 46, 0xFFFFFFFF); }},
      {"table past end", "colour table", [](std::vector<uint8_t>& b) { b.resize(54 + 100); }},
      {"pixel offset past end", "past the end",
       [](std::vector<uint8_t>& b) { Put32(b, 10, static_cast<uint32_t>(b.size() + 1)); }},
      {"pixel offset huge", "past the end",
       [](std::vector<uint8_t>& b) { Put32(b, 10, 0xFFFFFFF0u); }},
      {"pixel offset in the headers", "inside the headers",
       [](std::vector<uint8_t>& b) { Put32(b, 10, 20); }},
      {"pixel offset in the table", "inside the headers",
       [](std::vector<uint8_t>& b) { Put32(b, 10, 54 + 4); }},
  };
  BmpFields s;  // 3x2, 8 bits, full table
  const std::vector<uint8_t> good = s.Build();
  // If the unbroken file were refused as well, the cases below would prove nothing.
  ASSERT_TRUE(ReadBmp(good.data(), good.size()).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.breakIt(bytes);
    Result<Surface> got = ReadBmp(bytes.data(), bytes.size());
    EXPECT_FALSE(got.ok());
    // The check above does not stop the test, so the remaining cases still run; the error is only
    // asked for when there is one.
    if (!got.ok()) {
      EXPECT_NE(got.error().find("BMP"), std::string::npos) << got.error();
      EXPECT_NE(got.error().find(c.says), std::string::npos) << got.error();
    }
  }

  // 32-bit masks in another order are read in that order; a mask with a gap is refused.
  BmpFields m;
  m.bitCount = 32;
  m.compression = 3;
  m.masks = true;
  m.pixel = [](int, int) { return 0x00112233u; };
  std::vector<uint8_t> bytes = m.Build();
  ASSERT_TRUE(ReadBmp(bytes.data(), bytes.size()).ok());
  // Red and blue trade places: from 0x00112233, red now takes the low byte 0x33 and blue takes
  // 0x11, which gives 0x00332211.
  Put32(bytes, 54, 0x000000FF);
  Put32(bytes, 62, 0x00FF0000);
  Result<Surface> swapped = ReadBmp(bytes.data(), bytes.size());
  ASSERT_TRUE(swapped.ok()) << swapped.error();
  EXPECT_EQ(swapped->Row(0)[0], 0x00332211u);
  // 0xF0F0 is 61680 and consists of two separate runs of four bits.
  Put32(bytes, 58, 0x0000F0F0);
  Result<Surface> gap = ReadBmp(bytes.data(), bytes.size());
  ASSERT_FALSE(gap.ok());
  EXPECT_NE(gap.error().find("green mask 61680 is not one run of bits (byte 58)"),
            std::string::npos)
      << gap.error();
  // A null pointer is refused even when the size claims 100 bytes.
  EXPECT_FALSE(ReadBmp(nullptr, 100).ok());
}

// The file comes out bottom-up whichever order the surface has, so pixels are compared by their
// place in the picture and not by stored row.
TEST(WriteBmp24, RoundTripsBothRowOrders) {
  for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    Surface s = Surface::Create(5, 3, order).take();  // rows of 15 bytes, padded to 16
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        s.RowFromTop(y)[x] = static_cast<uint32_t>(0x010203 * (x + 1) + 0x100000 * y);
    const std::vector<uint8_t> bytes = WriteBmp24(s);
    // 54 bytes of headers and three rows of 16 make 102; there is no colour table.
    ASSERT_EQ(bytes.size(), 54u + 16 * 3);
    EXPECT_EQ(Get32(bytes, 2), bytes.size());
    EXPECT_EQ(Get32(bytes, 10), 54u);
    EXPECT_EQ(Get16(bytes, 28), 24);
    EXPECT_EQ(static_cast<int32_t>(Get32(bytes, 22)), 3);  // bottom-up
    // The first stored row is the bottom one.
    EXPECT_EQ(bytes[54], static_cast<uint8_t>(s.PixelFromTop(0, 2)));
    Result<Surface> back = ReadBmp(bytes.data(), bytes.size());
    ASSERT_TRUE(back.ok()) << back.error();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(back->PixelFromTop(x, y), s.PixelFromTop(x, y));
  }
}

TEST(WriteBmp8, WritesThe1078ByteLayout) {
  const int width = 35;  // rows of 36 bytes
  const int height = 3;
  const std::vector<uint32_t> palette = {0x1E140A, 0x00FF00,
                                         0xFFFFFF};  // red 30, green 20, blue 10 first
  std::vector<uint8_t> indices(width * height);
  // The pattern moves by one from row to row, so the three rows differ and a picture written
  // upside down would be noticed.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) indices[y * width + x] = static_cast<uint8_t>((x + y) % 3);
  const std::vector<uint8_t> bytes = WriteBmp8(width, height, palette, indices);
  // The table always takes 256 entries of 4 bytes, even for 3 colours: 54 + 1024 = 1078, then
  // three rows of 36.
  ASSERT_EQ(bytes.size(), 1078u + 36 * 3);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(Get32(bytes, 2), bytes.size());
  EXPECT_EQ(Get32(bytes, 10), 1078u);
  EXPECT_EQ(Get32(bytes, 14), 40u);
  EXPECT_EQ(Get32(bytes, 18), 35u);
  EXPECT_EQ(Get32(bytes, 22), 3u);
  EXPECT_EQ(Get16(bytes, 26), 1);
  EXPECT_EQ(Get16(bytes, 28), 8);
  EXPECT_EQ(Get32(bytes, 30), 0u);
  // The count of colours in use is the palette's size, not the 256 entries reserved.
  EXPECT_EQ(Get32(bytes, 46), 3u);
  // Colour table entries are blue, green, red, 0; unused entries are zero.
  EXPECT_EQ(bytes[54], 10);
  EXPECT_EQ(bytes[55], 20);
  EXPECT_EQ(bytes[56], 30);
  EXPECT_EQ(bytes[57], 0);
  // Three entries of 4 bytes end at 66; from there to the pixels the table must be zero.
  for (size_t i = 54 + 3 * 4; i < 1078; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Stored row 0 is the picture's bottom row; padding bytes are zero.
  for (int r = 0; r < height; ++r) {
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(bytes[1078 + r * 36 + x], indices[(height - 1 - r) * width + x]);
    EXPECT_EQ(bytes[1078 + r * 36 + 35], 0);
  }
  // The colour count of 3 would put the end of the table at 66, so this only reads back correctly
  // if the reader takes the start of the pixels from the offset field.
  Result<Surface> back = ReadBmp(bytes.data(), bytes.size());
  ASSERT_TRUE(back.ok()) << back.error();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(back->PixelFromTop(x, y), palette[indices[y * width + x]]);

  // Arguments that make no picture give an empty result: a width of 0, then 3 indices for 4
  // pixels, then 257 colours for one-byte indices.
  EXPECT_TRUE(WriteBmp8(0, 3, palette, {}).empty());
  EXPECT_TRUE(WriteBmp8(2, 2, palette, {0, 1, 2}).empty());
  EXPECT_TRUE(WriteBmp8(1, 1, std::vector<uint32_t>(257), {0}).empty());
}

TEST(ReadBmpFile, ReadsAFileAndNamesThePathOnFailure) {
  const TempFolder temp("bmpfile");
  const std::filesystem::path dir = temp.path();
  const std::string good = (dir / "good.bmp").string();
  const std::string bad = (dir / "bad.bmp").string();
  // The last argument fills the surface, so each pixel read back must be 0x123456.
  Surface s = Surface::Create(2, 2, RowOrder::TopDown, 0x123456).take();
  const std::vector<uint8_t> bytes = WriteBmp24(s);
  FILE* f = std::fopen(good.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing writes out the buffered bytes, so it has to come before the file is read.
  std::fclose(f);
  f = std::fopen(bad.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 30 bytes end inside the 54 bytes of headers.
  std::fwrite(bytes.data(), 1, 30, f);
  std::fclose(f);

  Result<Surface> read = ReadBmpFile(good);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->PixelFromTop(1, 1), 0x123456u);
  Result<Surface> broken = ReadBmpFile(bad);
  ASSERT_FALSE(broken.ok());
  // ReadBmp knows only bytes, so the path has to be added by the function that opened the file.
  EXPECT_NE(broken.error().find(bad), std::string::npos);
  Result<Surface> missing = ReadBmpFile((dir / "missing.bmp").string());
  EXPECT_FALSE(missing.ok());
  // On Linux a folder can be opened for reading and fails only at the first read, so the message
  // expected here calls for a check of the file's type.
  Result<Surface> folder = ReadBmpFile(dir.string());
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().find("not a regular file"), std::string::npos) << folder.error();
}

}  // namespace
