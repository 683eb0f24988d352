// The test helpers that other suites rely on: the PNG encoder and the picture
// comparison that saves what it got.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/PictureCheck.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"

namespace {

// Reads a big-endian number, the order PNG uses throughout. The caller must make sure that four
// bytes exist at the offset. The top byte is widened first because, as an int, 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Splits a PNG into chunks, checking each checksum.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> out;
  EXPECT_GE(png.size(), 8u);
  // Skips the eight signature bytes.
  size_t at = 8;
  // Length, type and checksum take four bytes each, so 12 is the size of a chunk without data,
  // such as IEND.
  while (at + 12 <= png.size()) {
    const uint32_t length = Be32(png, at);
    EXPECT_LE(at + 12 + length, png.size());
    // The expectation above only records the failure; this keeps the reads below inside the
    // buffer.
    if (at + 12 + length > png.size()) break;
    // The checksum covers the type and the data but not the length field, hence the start at 4 and
    // the four extra bytes.
    const uLong crc = crc32(0L, png.data() + at + 4, 4 + length);
    EXPECT_EQ(Be32(png, at + 8 + length), static_cast<uint32_t>(crc));
    out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                   std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  // Catches stray bytes at the end that are too few to form a chunk.
  EXPECT_EQ(at, png.size());
  return out;
}

TEST(PngWriter, EncodesRowsTopFirst) {
  for (PngChannels channels : {PngChannels::Rgb, PngChannels::Rgba}) {
    const bool alpha = channels == PngChannels::Rgba;
    // Stored bottom row first, so an encoder that copied memory in order would write the picture
    // upside down.
    Surface s = Surface::Create(3, 2, RowOrder::BottomUp).take();
    // Pixels are 0xAARRGGBB, while the file holds red, green, blue, then alpha: 11 22 33 80.
    s.RowFromTop(0)[0] = 0x80112233;
    s.RowFromTop(1)[2] = 0x00445566;
    const std::vector<uint8_t> png = EncodePng(s, channels);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    const std::vector<Chunk> chunks = Chunks(png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(Be32(chunks[0].data, 0), 3u);
    EXPECT_EQ(Be32(chunks[0].data, 4), 2u);
    EXPECT_EQ(chunks[0].data[8], 8);
    // Colour type 6 is RGB with alpha, 2 is plain RGB.
    EXPECT_EQ(chunks[0].data[9], alpha ? 6 : 2);
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");

    const size_t bpp = alpha ? 4 : 3;
    // Each row is a filter byte and three pixels: 2 * (1 + 9) = 20 bytes for RGB, 2 * (1 + 12) =
    // 26 with alpha.
    std::vector<uint8_t> raw(2 * (1 + 3 * bpp));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    EXPECT_EQ(raw[0], 0);  // no filter
    EXPECT_EQ(raw[1], 0x11);
    EXPECT_EQ(raw[2], 0x22);
    EXPECT_EQ(raw[3], 0x33);
    if (alpha) {
      EXPECT_EQ(raw[4], 0x80);
    }
    // Steps over the first row, the second row's filter byte and two pixels: 10 + 1 + 6 = 17 for
    // RGB, 13 + 1 + 8 = 22 with alpha.
    const size_t last = (1 + 3 * bpp) + 1 + 2 * bpp;
    EXPECT_EQ(raw[last], 0x44);
    EXPECT_EQ(raw[last + 2], 0x66);
  }
  EXPECT_TRUE(EncodePng(Surface()).empty());
}

// Points the output variable at a folder of the test's own and puts the old state back afterwards.
// The environment belongs to the whole process, so a leftover value would redirect the pictures of
// later tests.
class PictureCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Not made yet: the check makes its output folder when it needs one.
    dir_ = temp_ / "pictures";
    const char* old = std::getenv("TUNEBOX_TEST_OUTPUT");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (old != nullptr) saved_ = old;
    hadOld_ = old != nullptr;
    setenv("TUNEBOX_TEST_OUTPUT", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was set but empty differs from one that was not set, so the flag decides and
    // not the saved text.
    if (hadOld_) {
      setenv("TUNEBOX_TEST_OUTPUT", saved_.c_str(), 1);
    } else {
      unsetenv("TUNEBOX_TEST_OUTPUT");
    }
  }
  TempFolder temp_{"picture-check"};
  std::filesystem::path dir_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(PictureCheckTest, SamePictureInEitherRowOrderMatches) {
  Surface a = Surface::Create(4, 3, RowOrder::TopDown).take();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) a.RowFromTop(y)[x] = static_cast<uint32_t>(x * 16 + y);
  // Every pixel has its own value, x * 16 + y, so comparing rows in memory order instead of from
  // the top would show.
  EXPECT_TRUE(SamePixels(a, a.WithRowOrder(RowOrder::BottomUp), "same"));
  // The folder may exist, but a match must save nothing into it.
  EXPECT_FALSE(std::filesystem::exists(dir_) && !std::filesystem::is_empty(dir_));
}

TEST_F(PictureCheckTest, MismatchNamesThePixelAndSavesPictures) {
  Surface want = Surface::Create(4, 3, RowOrder::BottomUp, 0x101010).take();
  Surface got = want;
  // Off by one in blue, the smallest possible difference. It comes before the second changed pixel
  // from the top, so it is the one the message must name, while both are counted.
  got.RowFromTop(1)[2] = 0x101011;
  got.RowFromTop(2)[3] = 0x202020;
  const ::testing::AssertionResult result = SamePixels(got, want, "tile");
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("x 2, y 1"), std::string::npos) << message;
  EXPECT_NE(message.find("0x00101011"), std::string::npos) << message;
  EXPECT_NE(message.find("2 pixels differ"), std::string::npos) << message;
  // Built from suite, test name and label, so renaming this test means changing the string too.
  const std::string prefix = "PictureCheckTest.MismatchNamesThePixelAndSavesPictures-tile-";
  for (const char* part : {"got", "want", "diff"}) {
    const std::filesystem::path file = dir_ / (prefix + part + ".png");
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const std::string which = part;
    if (which == "got") {
      EXPECT_EQ(bytes, EncodePng(got));
    } else if (which == "want") {
      EXPECT_EQ(bytes, EncodePng(want));
    } else {
      EXPECT_EQ(Chunks(bytes).size(), 3u);
    }
  }
  // Only colour counts when asked.
  Surface alpha = want;
  // Same colour as want, whose alpha is zero: the default comparison fails and the colour-only one
  // passes.
  alpha.Fill(0xFF101010);
  EXPECT_FALSE(SamePixels(alpha, want, "alpha"));
  EXPECT_TRUE(SamePixels(alpha, want, "colour", kComparePixelColour));
}

TEST_F(PictureCheckTest, SizeMismatchFails) {
  const Surface a = Surface::Create(2, 2).take();
  const Surface b = Surface::Create(2, 3).take();
  const ::testing::AssertionResult result = SamePixels(a, b, "size");
  ASSERT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("size 2x2, want 2x3"), std::string::npos);
  // Intercepts the expected failure, so this test passes only if the helper reports exactly one
  // non-fatal failure containing that text.
  EXPECT_NONFATAL_FAILURE(ExpectSamePixels(a, b, "expect"), "size 2x2");
}

}  // namespace
