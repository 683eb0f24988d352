/*
 * Checks an 8-bit BMP loader against files built byte by byte in memory. MakeBmp gives each pixel
 * an index computed from its column and stored row, Expected computes the same formula as a
 * Surface, and Got turns the loaded image into a Surface, so whole pictures can be compared
 * without sample files. The refusal tests patch header fields or cut bytes of a good file, and
 * they load the good file first, because a refused load must also discard the picture the object
 * already held.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "player/skin/CBackgroundImage.h"
#include "tests/support/PictureCheck.h"

namespace {

// Stores v with its low byte first, as BMP fields need: 1078 (0x0436) becomes 36 04 00 00. There
// is no bounds check, so at + 4 must not pass the end of b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Colour-table entry i: blue i, green 255 - i, red i / 2.
uint32_t EntryValue(uint32_t i) {
  return i << 16 | (255 - i) << 8 | i / 2;
}

// An 8-bit BMP in the 1078-byte layout. Index of (column c, stored row r) is
// (c + 3r) % 200; padding bytes hold 255, whose colour appears nowhere else.
std::vector<uint8_t> MakeBmp(int width, int height) {
  const int rows = height < 0 ? -height : height;
  // Rows are padded to a multiple of four bytes: width 255 takes 256, width 6 takes 8 and width 4
  // stays 4.
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  // Filling everything with 255 first is what gives the padding its value; the pixel loop below
  // never touches those bytes. The headers and colour table are then cleared, so fields not set
  // here read as zero.
  std::vector<uint8_t> b(1078 + stride * rows, 255);
  std::fill(b.begin(), b.begin() + 1078, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 1078);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 8;
  // The table starts after the 14-byte and 40-byte headers, and 256 entries of four bytes end it
  // at 54 + 1024 = 1078.
  for (int i = 0; i < 256; ++i) {
    b[54 + 4 * i] = static_cast<uint8_t>(i);
    b[55 + 4 * i] = static_cast<uint8_t>(255 - i);
    b[56 + 4 * i] = static_cast<uint8_t>(i / 2);
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c)
      b[1078 + r * stride + c] = static_cast<uint8_t>((c + 3 * r) % 200);
  return b;
}

// Rows are filled through Row(r), so row r of the surface answers to stored row r of the file and
// nothing is flipped.
Surface Expected(int width, int rows) {
  Surface s = Surface::Create(width, rows).take();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) s.Row(r)[c] = EntryValue((c + 3 * r) % 200);
  return s;
}

Surface Got(const CBackgroundImage& image) {
  return SurfaceFromPixels(image.width(), image.height(), image.pixels());
}

TEST(CBackgroundImage, ColourTableEntryBecomesAWindowsColourValue) {
  std::vector<uint8_t> b = MakeBmp(2, 1);
  b[54] = 10;  // blue
  b[55] = 20;  // green
  b[56] = 30;  // red
  b[1078] = 0;
  b[1079] = 1;
  CBackgroundImage image;
  ASSERT_TRUE(image.LoadBmp(b.data(), b.size()));
  // The expected value is 0x000A141E: blue 10 in the high byte, green 20 in the middle, red 30 in
  // the low byte.
  EXPECT_EQ(image.Pixel(0, 0), 10u << 16 | 20u << 8 | 30u);
  EXPECT_EQ(image.Pixel(1, 0), EntryValue(1));
}

TEST(CBackgroundImage, RowsAreReadInStoredOrderAndPaddingIsSkipped) {
  struct Case {
    // The cases below have 1, 1, 0, 3 and 2 padding bytes per row, which covers each possible
    // amount.
    int width, height;
  };
  // Width 255 has rows of 256 bytes whose last byte is never a pixel; a
  // negative height keeps the stored order as well.
  for (const Case c : {Case{255, 4}, Case{255, -3}, Case{4, 2}, Case{1, 1}, Case{6, 5}}) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name);
    const std::vector<uint8_t> b = MakeBmp(c.width, c.height);
    CBackgroundImage image;
    ASSERT_TRUE(image.LoadBmp(b.data(), b.size()));
    const int rows = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), rows);
    ExpectSamePixels(Got(image), Expected(c.width, rows), name);
  }
}

TEST(CBackgroundImage, PixelsStartAt1078WhateverTheHeaderSays) {
  std::vector<uint8_t> b = MakeBmp(8, 2);
  // Offset 54 is the start of the colour table, so a loader that followed it would take table
  // bytes for pixel indices.
  Put32(b, 10, 54);  // a header that points elsewhere
  CBackgroundImage image;
  ASSERT_TRUE(image.LoadBmp(b.data(), b.size()));
  ExpectSamePixels(Got(image), Expected(8, 2), "offset");
}

TEST(CBackgroundImage, ReadsWhatWriteBmp8Writes) {
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  // The three channels never carry into each other and differ from i = 1 on: entry 1 is 0x100203
  // and entry 15 is 0xF01E2D.
  for (uint32_t i = 0; i < 16; ++i) palette.push_back(i * 0x100000 + i * 0x0200 + i * 3);
  std::vector<uint8_t> indices(13 * 3);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 16);
  const std::vector<uint8_t> b = WriteBmp8(13, 3, palette, indices);
  CBackgroundImage image;
  ASSERT_TRUE(image.LoadBmp(b.data(), b.size()));
  // Stored row 0 is the bottom row of the picture written top first.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 13; ++c) {
      const uint32_t rgb = palette[indices[(2 - r) * 13 + c]];
      // Swaps red and blue and keeps green in place: 0x100203 becomes 0x030210.
      const uint32_t windows = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
      EXPECT_EQ(image.Pixel(c, r), windows) << c << "," << r;
    }
}

TEST(CBackgroundImage, RefusesMalformedFiles) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breakIt;
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"headers only", [](std::vector<uint8_t>& b) { b.resize(54); }},
      {"colour table cut short", [](std::vector<uint8_t>& b) { b.resize(1077); }},
      {"one pixel byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"zero width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0); }},
      {"negative width", [](std::vector<uint8_t>& b) { Put32(b, 18, static_cast<uint32_t>(-5)); }},
      {"zero height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0); }},
      {"most negative height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x80000000u); }},
      {"taller than the data", [](std::vector<uint8_t>& b) { Put32(b, 22, 5); }},
      {"wider than the data", [](std::vector<uint8_t>& b) { Put32(b, 18, 9); }},
      {"side above limit",
       [](std::vector<uint8_t>& b) {
         Put32(b, 18, 16385);
         Put32(b, 22, 1);
       }},
      {"area above limit",
       [](std::vector<uint8_t>& b) {
         Put32(b, 18, 16384);
         Put32(b, 22, 16384);
       }},
      {"product overflows",
       [](std::vector<uint8_t>& b) {
         // Rounding this width up to a multiple of four already exceeds a 32-bit int, before any
         // multiplication by the height.
         Put32(b, 18, 0x7FFFFFFF);
         Put32(b, 22, 0x7FFFFFFF);
       }},
  };
  const std::vector<uint8_t> good = MakeBmp(8, 4);  // rows of 8 bytes, exactly 1078 + 32 bytes
  CBackgroundImage image;
  ASSERT_TRUE(image.LoadBmp(good.data(), good.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    c.breakIt(b);
    // Loading the good file again gives every case a filled object to start from; otherwise the
    // emptiness checked below could be left over from the case before.
    ASSERT_TRUE(image.LoadBmp(good.data(), good.size()));
    EXPECT_FALSE(image.LoadBmp(b.data(), b.size()));
    // A refused file leaves the object empty.
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.pixels(), nullptr);
  }
  EXPECT_FALSE(image.LoadBmp(nullptr, 5000));
}

TEST(CBackgroundImage, RefusesAPictureAboveTheCallersPixelLimit) {
  const std::vector<uint8_t> b = MakeBmp(16, 8);
  CBackgroundImage image;
  // The limit is inclusive: 16 x 8 is 128 pixels, so 128 passes and 127 refuses.
  EXPECT_TRUE(image.LoadBmp(b.data(), b.size(), 16 * 8));
  EXPECT_EQ(image.width(), 16);
  EXPECT_FALSE(image.LoadBmp(b.data(), b.size(), 16 * 8 - 1));
  EXPECT_TRUE(image.empty());
  // The limit does not lift the surface's own.
  std::vector<uint8_t> huge = b;
  Put32(huge, 18, 16384);
  Put32(huge, 22, 16384);
  EXPECT_FALSE(image.LoadBmp(huge.data(), huge.size(), SIZE_MAX));
}

}  // namespace
