/*
 * Checks the authoring tool's stamp writer by feeding its bytes to the player's own readers, so
 * both sides have to agree on the layout. Picture makes a small three-colour image, Encode turns
 * it into one record, and BuildPackage joins records into a sequence that CStampSeq loads from
 * memory.
 */
#include <gtest/gtest.h>

#include "player/mix/CStampImage.h"
#include "player/mix/CStampSeq.h"
#include "tools/authoring/StampImageWriter.h"

namespace {

PalettedPicture Picture(int w, int h) {
  PalettedPicture p;
  p.width = w;
  p.height = h;
  p.palette = {StampImageWriter::kTransparentKey, 0xFF102030u, 0x80404000u};
  // The index moves by one per column and two per row, so pixel (1, 2) gets 5 % 3 = 2. Neighbours
  // differ in both directions, which exposes a shifted or flipped row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.indices.push_back(static_cast<uint8_t>((x + 2 * y) % 3));
  return p;
}

TEST(StampImageWriter, RecordDecodesThroughThePlayersReader) {
  for (int width : {1, 3, 4, 35}) {
    const PalettedPicture p = Picture(width, 5);
    const std::vector<uint8_t> record = StampImageWriter::Encode(p, 7, 9);
    EXPECT_EQ(record.size(), CStampImage::DeclaredSize(width, 5, 3)) << width;
    CStampImage image;
    std::string why;
    ASSERT_TRUE(image.Decode(record.data(), record.size(), &why)) << why;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.stride, StampImageWriter::Stride(width));
    EXPECT_EQ(image.paletteCount, 3);
    EXPECT_EQ(image.frameXOffset, 7);
    EXPECT_EQ(image.frameYOffset, 9);
    EXPECT_EQ(image.unread8, StampImageWriter::kHeaderWord8);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < width; ++x)  // decoded rows run bottom-up
        EXPECT_EQ(image.At(4 - y, x), p.ColourAt(x, y)) << width << " " << x << "," << y;
  }
}

TEST(StampImageWriter, PackageLoadsAsASequence) {
  std::vector<std::vector<uint8_t>> frames;
  // Frames are 6, 7 and 8 pixels wide, so a width of 8 at index 2 proves that frame order
  // survived.
  for (int f = 0; f < 3; ++f) frames.push_back(StampImageWriter::Encode(Picture(6 + f, 4), -2, 5));
  const std::vector<uint8_t> package = StampImageWriter::BuildPackage(frames, 1, -2, 5);
  CStampSeq seq;
  std::string why;
  ASSERT_TRUE(seq.LoadFromMemory(package.data(), package.size(), &why)) << why;
  ASSERT_EQ(seq.frameCount(), 3);
  EXPECT_EQ(seq.currentFrame, 1);
  EXPECT_EQ(seq.xOffset, -2);
  EXPECT_EQ(seq.yOffset, 5);
  EXPECT_EQ(seq.images[2]->width, 8);
}

TEST(StampImageWriter, EmptySequenceStillHasAFrameTable) {
  const std::vector<uint8_t> package = StampImageWriter::BuildPackage({}, 0, 0, 0);
  CStampSeq seq;
  ASSERT_TRUE(seq.LoadFromMemory(package.data(), package.size()));
  EXPECT_EQ(seq.frameCount(), 0);
}

}  // namespace
