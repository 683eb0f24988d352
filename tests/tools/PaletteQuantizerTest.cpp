/*
 * Checks the reduction of pictures to palettes of at most 256 colours, for stamps with alpha and
 * for opaque pictures. Stamps are compared in premultiplied form, with entry 0 of the palette kept
 * for the transparent key, and ExpectStampPalette holds the rules shared by both stamp tests. Few
 * colours must survive exactly, many only within a mean error. Opaque pictures must give the same
 * palette and indices when their own result is quantized again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/ToolFixtures.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"

namespace {

TEST(PaletteQuantizer, UnpremultiplyIsTheExactInverse) {
  for (uint32_t a = 1; a < 256; ++a)
    for (uint32_t p = 0; p <= a; ++p) {
      // Each colour channel is at most the alpha, as premultiplied pixels require: red p, green a
      // - p, blue p / 2. Alpha 0 is left out because it keeps no colour to recover.
      const uint32_t pre = a << 24 | p << 16 | (a - p) << 8 | (p / 2);
      ASSERT_EQ(PaletteQuantizer::Premultiply(PaletteQuantizer::Unpremultiply(pre)), pre)
          << a << " " << p;
    }
  EXPECT_EQ(PaletteQuantizer::Premultiply(0xFFABCDEFu), 0xFFABCDEFu);
  // At alpha 128 a full red becomes 255 * 128 / 255 = 128, which is 0x80.
  EXPECT_EQ(PaletteQuantizer::Premultiply(0x80FF0000u), 0x80800000u);
}

// A failed ASSERT_FALSE here returns from this helper only; the calling test goes on.
void ExpectStampPalette(const PalettedPicture& p) {
  ASSERT_FALSE(p.palette.empty());
  EXPECT_EQ(p.palette[0], StampImageWriter::kTransparentKey);
  EXPECT_LE(p.palette.size(), 256u);
  for (size_t i = 1; i < p.palette.size(); ++i) {
    const uint32_t c = p.palette[i], a = c >> 24;
    EXPECT_GT(a, 0u) << "only entry 0 is transparent";
    EXPECT_LE((c >> 16) & 0xFF, a) << "premultiplied";
    EXPECT_LE((c >> 8) & 0xFF, a);
    EXPECT_LE(c & 0xFF, a);
    // Entry 0, the key, stands outside the order, so the first pair compared is entries 1 and 2.
    // The strict comparison rules out duplicates too.
    if (i > 1) {
      EXPECT_LT(p.palette[i - 1], c) << "sorted and unique";
    }
  }
}

TEST(PaletteQuantizer, StampWithFewColoursKeepsThemExactly) {
  const Surface frame = ToolFixtures::StampFrame(0, 1);
  Result<PalettedPicture> p = PaletteQuantizer::QuantizeStamp(frame);
  ASSERT_TRUE(p.ok()) << p.error();
  ExpectStampPalette(p.value());
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const uint32_t src = frame.PixelFromTop(x, y);
      const uint32_t want =
          (src >> 24) == 0 ? StampImageWriter::kTransparentKey : PaletteQuantizer::Premultiply(src);
      EXPECT_EQ(p->ColourAt(x, y), want) << x << "," << y;
    }
}

TEST(PaletteQuantizer, StampWithManyColoursStaysWithinTolerance) {
  // 64 x 64 with 4096 colours and soft alpha: far more than a palette holds.
  Surface s = Surface::Create(64, 64).take();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Alpha climbs by 3 per step along the diagonal and reaches 255 at x + y = 85, so the corner
      // at (0, 0) is fully transparent and the far half is opaque.
      const uint32_t a = static_cast<uint32_t>(std::min(255, (x + y) * 3));
      s.RowFromTop(y)[x] =
          a << 24 | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x80;
    }
  Result<PalettedPicture> p = PaletteQuantizer::QuantizeStamp(s);
  ASSERT_TRUE(p.ok()) << p.error();
  ExpectStampPalette(p.value());
  double error = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t want = PaletteQuantizer::Premultiply(s.PixelFromTop(x, y)),
                     got = p->ColourAt(x, y);
      // The key stands for a transparent pixel, so it is compared as 0 and its own colour bits do
      // not count as error.
      const uint32_t g = got == StampImageWriter::kTransparentKey ? 0 : got;
      for (int shift = 0; shift < 32; shift += 8)
        error += std::abs(static_cast<int>((want >> shift) & 0xFF) -
                          static_cast<int>((g >> shift) & 0xFF));
    }
  EXPECT_LT(error / (64 * 64 * 4), 6.0) << "mean channel error";
}

TEST(PaletteQuantizer, OpaquePicturesAreCanonical) {
  const Surface pic = ToolFixtures::BackgroundPicture(0);  // 40 x 30, many colours
  Result<PalettedPicture> a = PaletteQuantizer::QuantizeOpaque(pic, 256, 0);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_LE(a->palette.size(), 256u);
  EXPECT_TRUE(std::is_sorted(a->palette.begin(), a->palette.end()));
  // What came out quantizes to itself: repacking is stable.
  Surface again = Surface::Create(pic.width(), pic.height()).take();
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) again.RowFromTop(y)[x] = a->ColourAt(x, y);
  Result<PalettedPicture> b = PaletteQuantizer::QuantizeOpaque(again, 256, 0);
  ASSERT_TRUE(b.ok());
  // Equal palettes alone would not do: the indices must match as well for a repacked picture to
  // have the same bytes.
  EXPECT_EQ(b->palette, a->palette);
  EXPECT_EQ(b->indices, a->indices);
  Result<PalettedPicture> buttons =
      PaletteQuantizer::QuantizeOpaque(ToolFixtures::ButtonPicture(3, 1), 256, 255);
  ASSERT_TRUE(buttons.ok());
  EXPECT_EQ(buttons->palette.size(), 2u);
  // The last argument is 255 here and 0 in the calls above; this expects it in the top byte of the
  // palette's colours.
  EXPECT_EQ(buttons->palette[0] >> 24, 255u);
}

}  // namespace
