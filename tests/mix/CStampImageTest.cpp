#include <gtest/gtest.h>

#include <functional>

#include "player/mix/CStampImage.h"
#include "tests/support/MixFixtures.h"

using mixtest::Decoded;
using mixtest::kKeyEntry;
using mixtest::PaletteEntry;
using mixtest::PutU16;
using mixtest::StampImageBytes;
using mixtest::StampImageSpec;

namespace {

constexpr PaletteEntry kRed{0, 0, 255, 255};
constexpr PaletteEntry kHalfGreen{0, 100, 0, 128};

// Keeps the first n bytes (erase, not resize: GCC's overflow warning misfires
// on a shrinking resize here).
void KeepFirst(std::vector<uint8_t>& b, size_t n) {
  if (n < b.size()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(n), b.end());
}

bool DecodeBytes(CStampImage& image, const std::vector<uint8_t>& bytes,
                 std::string* error = nullptr) {
  return image.Decode(bytes.data(), bytes.size(), error);
}

TEST(CStampImage, DecodesRowsBottomUpWithPremultipliedColours) {
  // Two rows of three: top row key, red, half green; bottom row red, red, key.
  StampImageSpec s;
  s.width = 3;
  s.height = 2;
  s.palette = {kKeyEntry, kRed, kHalfGreen};
  s.rowsTopDown = {0, 1, 2, 1, 1, 0};
  s.padIndex = 1;
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, StampImageBytes(s)));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.stride, 4);
  EXPECT_EQ(image.advanceToggle, 1);
  ASSERT_EQ(image.pixels.size(), 8u);
  const uint32_t key = Decoded(kKeyEntry), red = Decoded(kRed), green = Decoded(kHalfGreen);
  EXPECT_EQ(red, 0xFFFF0000u);
  EXPECT_EQ(green, 0x80006400u);
  // Decoded row 0 is the stored bottom row.
  EXPECT_EQ(image.At(0, 0), red);
  EXPECT_EQ(image.At(0, 1), red);
  EXPECT_EQ(image.At(0, 2), key);
  EXPECT_EQ(image.At(1, 0), key);
  EXPECT_EQ(image.At(1, 1), red);
  EXPECT_EQ(image.At(1, 2), green);
  // The padding column holds entry 0's colour whatever the stored byte says.
  EXPECT_EQ(image.At(0, 3), key);
  EXPECT_EQ(image.At(1, 3), key);
}

TEST(CStampImage, ThirtyFiveByFiftyNineHasStrideThirtySix) {
  StampImageSpec s;
  s.width = 35;
  s.height = 59;
  s.palette = {kKeyEntry, kRed, kHalfGreen};
  for (int r = 0; r < 59; ++r)
    for (int c = 0; c < 35; ++c) s.rowsTopDown.push_back(static_cast<uint8_t>(r == 0 ? 2 : 1));
  s.padIndex = 2;  // the 36th byte of every row, never drawn
  const std::vector<uint8_t> bytes = StampImageBytes(s);
  ASSERT_EQ(bytes.size(), 16u + 8 * 3 + 36 * 59);
  EXPECT_EQ(CStampImage::DeclaredSize(35, 59, 3), bytes.size());

  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, bytes));
  EXPECT_EQ(image.stride, 36);
  ASSERT_EQ(image.pixels.size(), 36u * 59);
  for (int r = 0; r < 59; ++r) {
    EXPECT_EQ(image.At(r, 35), Decoded(kKeyEntry)) << r;
    // The stored top row (index 2) is decoded row 58.
    EXPECT_EQ(image.At(r, 0), r == 58 ? Decoded(kHalfGreen) : Decoded(kRed)) << r;
    EXPECT_EQ(image.At(r, 34), r == 58 ? Decoded(kHalfGreen) : Decoded(kRed)) << r;
  }

  // One byte less than declared is refused.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(DecodeBytes(image, cut));
}

TEST(CStampImage, StrideRoundsUpToFour) {
  for (auto [w, s] : std::vector<std::pair<int, int>>{
           {1, 4}, {3, 4}, {4, 4}, {5, 8}, {35, 36}, {255, 256}, {4096, 4096}})
    EXPECT_EQ(CStampImage::StrideFor(w), s) << w;
}

TEST(CStampImage, IndicesAtOrAbovePaletteCountAreTransparent) {
  StampImageSpec s;
  s.width = 4;
  s.height = 1;
  s.palette = {{1, 2, 3, 4}, kRed};
  s.rowsTopDown = {1, 2, 200, 255};
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, StampImageBytes(s)));
  EXPECT_EQ(image.At(0, 0), Decoded(kRed));
  EXPECT_EQ(image.At(0, 1), 0u);
  EXPECT_EQ(image.At(0, 2), 0u);
  EXPECT_EQ(image.At(0, 3), 0u);
}

TEST(CStampImage, EmptyPaletteDecodesToTransparent) {
  StampImageSpec s;
  s.width = 2;
  s.height = 2;
  s.rowsTopDown = {0, 1, 2, 3};
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, StampImageBytes(s)));
  for (uint32_t p : image.pixels) EXPECT_EQ(p, 0u);
}

TEST(CStampImage, FullPaletteOf256) {
  StampImageSpec s;
  s.width = 16;
  s.height = 16;
  for (int i = 0; i < 256; ++i)
    s.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2),
                         static_cast<uint8_t>(i / 3), static_cast<uint8_t>(i)});
  for (int i = 0; i < 256; ++i) s.rowsTopDown.push_back(static_cast<uint8_t>(i));
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, StampImageBytes(s)));
  EXPECT_EQ(image.paletteCount, 256);
  // Stored rows run top down: index 15 ends the top row (decoded row 15),
  // index 255 the bottom row (decoded row 0).
  EXPECT_EQ(image.At(15, 15), Decoded(s.palette[15]));
  EXPECT_EQ(image.At(0, 15), Decoded(s.palette[255]));
  EXPECT_EQ(image.At(0, 0), Decoded(s.palette[240]));
}

TEST(CStampImage, UnreadBytesAreIgnoredAndHeaderWordsCarried) {
  StampImageSpec s;
  s.width = 1;
  s.height = 1;
  s.palette = {kRed};
  s.rowsTopDown = {0};
  s.carried = {11, 22, 6, 0, 0xBEEF};
  std::vector<uint8_t> bytes = StampImageBytes(s);
  // Palette entry bytes 3 and 5..7 are not read.
  bytes[16 + 3] = 0x77;
  bytes[16 + 5] = 0x55;
  bytes[16 + 7] = 0x99;
  bytes.push_back(0xAB);  // trailing bytes past the declared size are ignored
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, bytes));
  EXPECT_EQ(image.At(0, 0), Decoded(kRed));
  EXPECT_EQ(image.frameXOffset, 11);
  EXPECT_EQ(image.frameYOffset, 22);
  EXPECT_EQ(image.unread8, 6);
  EXPECT_EQ(image.unread10, 0);
  EXPECT_EQ(image.unread14, 0xBEEF);
}

// Malformed entries, each a patched good one; all are refused and leave the
// image empty.
TEST(CStampImage, MalformedEntriesAreRefused) {
  StampImageSpec s;
  s.width = 5;
  s.height = 3;
  s.palette = {kKeyEntry, kRed};
  s.rowsTopDown.assign(15, 1);
  const std::vector<uint8_t> good = StampImageBytes(s);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
  };
  const std::vector<Case> cases = {
      {"no bytes", [](auto& b) { b.clear(); }},
      {"header cut", [](auto& b) { KeepFirst(b, 15); }},
      {"header only", [](auto& b) { KeepFirst(b, 16); }},
      {"palette cut", [](auto& b) { KeepFirst(b, 16 + 8 + 3); }},
      {"last pixel row cut", [](auto& b) { KeepFirst(b, b.size() - 8); }},
      {"one byte short", [](auto& b) { b.pop_back(); }},
      {"width 0 with a palette count of 257",
       [](auto& b) {
         PutU16(b, 0, 0);
         PutU16(b, 12, 257);
       }},
      {"height 0 with a palette past the entry",
       [](auto& b) {
         PutU16(b, 2, 0);
         PutU16(b, 12, 40);
       }},
      {"width 4097", [](auto& b) { PutU16(b, 0, 4097); }},
      {"height 65535", [](auto& b) { PutU16(b, 2, 65535); }},
      {"palette count 257", [](auto& b) { PutU16(b, 12, 257); }},
      {"palette count 65535", [](auto& b) { PutU16(b, 12, 65535); }},
      {"palette count larger than the entry", [](auto& b) { PutU16(b, 12, 3); }},
      {"height larger than the entry", [](auto& b) { PutU16(b, 2, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    CStampImage image;
    ASSERT_TRUE(DecodeBytes(image, good));  // a refusal also empties a decoded image
    std::string error;
    EXPECT_FALSE(DecodeBytes(image, bytes, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
  }
  CStampImage image;
  EXPECT_FALSE(image.Decode(nullptr, 100));
}

// A side of 0 is an empty frame: it decodes, holds no pixels and keeps its
// header words, so a sequence keeps its place for it.
TEST(CStampImage, ZeroSidesDecodeAsEmptyFrames) {
  struct Case {
    int width, height;
    int stride;
  };
  for (const Case& c : {Case{0, 3, 0}, Case{5, 0, 8}, Case{0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    StampImageSpec s;
    s.width = c.width;
    s.height = c.height;
    s.palette = {kKeyEntry, kRed};
    s.carried = {7, 9, 6, 0, 0};
    const std::vector<uint8_t> bytes = StampImageBytes(s);
    ASSERT_EQ(bytes.size(), 16u + 8 * 2);
    CStampImage image;
    std::string error;
    ASSERT_TRUE(DecodeBytes(image, bytes, &error)) << error;
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.stride, c.stride);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.advanceToggle, 1);
    EXPECT_EQ(image.paletteCount, 2);
    EXPECT_EQ(image.frameXOffset, 7);
    EXPECT_EQ(image.frameYOffset, 9);
    // Shorter than its palette it is still refused.
    EXPECT_FALSE(DecodeBytes(image, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
  }
}

TEST(CStampImage, LargestSideIsAccepted) {
  CStampImage image;
  ASSERT_TRUE(DecodeBytes(image, mixtest::SolidFrame(4096, 2)));
  EXPECT_EQ(image.stride, 4096);
  ASSERT_TRUE(DecodeBytes(image, mixtest::SolidFrame(1, 4096)));
  EXPECT_EQ(image.stride, 4);
  EXPECT_EQ(image.pixels.size(), 4u * 4096);
}

}  // namespace
