/*
 * Pins down how RegionFromBitmap turns a picture and a key colour into a region, whatever the row
 * order or file depth, and what it returns when there is nothing to shape. Small pictures are
 * checked against rectangles written out by hand. Larger ones are drawn back through Paint and
 * compared with a picture built alongside, and the speckled one also with a region made from a
 * plain list of runs.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "player/skin/RegionFromBitmap.h"
#include "tests/support/PictureCheck.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;

// Rows given top first, whatever the storage order asked for.
Surface Picture(int width, const std::vector<uint32_t>& topFirst, RowOrder order) {
  // Needs whole rows, as the division drops an incomplete last one: 8 values at width 4 give
  // height 2.
  const int height = static_cast<int>(topFirst.size()) / width;
  Surface s = Surface::Create(width, height, order).take();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.RowFromTop(y)[x] = topFirst[y * width + x];
  return s;
}

// The region drawn as a picture: white inside, black outside, so a wrong
// shape is saved and can be looked at.
Surface Paint(const Region& region, int width, int height) {
  Surface s = Surface::Create(width, height).take();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.RowFromTop(y)[x] = region.Contains(x, y) ? 0xFFFFFF : 0;
  return s;
}

TEST(RegionFromBitmap, FourByTwoPictureInBothRowOrders) {
  for (RowOrder order : {RowOrder::BottomUp, RowOrder::TopDown}) {
    SCOPED_TRACE(order == RowOrder::BottomUp ? "bottom-up" : "top-down");
    // The top row has green at columns 0 and 3, which leaves columns 1 and 2, or {1, 0, 3, 1} with
    // right and bottom exclusive. The lower row is all red, so reading the rows upside down would
    // give other rectangles.
    const Surface picture = Picture(4, {kGreen, kRed, kRed, kGreen, kRed, kRed, kRed, kRed}, order);
    std::unique_ptr<Region> region = RegionFromBitmap(&picture, kGreen, true);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->Rects(), (std::vector<Rect>{{1, 0, 3, 1}, {0, 1, 4, 2}}));

    // Cleared exclude flag: the key pixels themselves.
    std::unique_ptr<Region> keyOnly = RegionFromBitmap(&picture, kGreen, false);
    ASSERT_NE(keyOnly, nullptr);
    EXPECT_EQ(keyOnly->Rects(), (std::vector<Rect>{{0, 0, 1, 1}, {3, 0, 4, 1}}));
  }
}

TEST(RegionFromBitmap, ShapesFromBmpFilesOfEitherDepth) {
  // The skin picture arrives as a 24-bit file and the mask as an 8-bit one;
  // both must give the shape of their picture.
  const int width = 9, height = 6;
  std::vector<uint8_t> indices(width * height, 1);
  // Index 0 is the key. It fills a triangle at the top left, column 4 and the last two pixels of
  // the bottom row, so a mirrored or flipped shape cannot match.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x + y < 3 || x == 4 || (y == 5 && x > 6)) indices[y * width + x] = 0;
  const std::vector<uint32_t> palette = {kGreen, 0x202020};
  Surface want = Surface::Create(width, height).take();
  Surface topDown = Surface::Create(width, height).take();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The expected shape and the 24-bit source come from the same indices that the 8-bit file
      // stores.
      const bool in = indices[y * width + x] != 0;
      want.RowFromTop(y)[x] = in ? 0xFFFFFF : 0;
      topDown.RowFromTop(y)[x] = palette[indices[y * width + x]];
    }
  const std::vector<uint8_t> eight = WriteBmp8(width, height, palette, indices);
  const std::vector<uint8_t> twentyFour = WriteBmp24(topDown);
  for (const auto* file : {&eight, &twentyFour}) {
    Result<Surface> picture = ReadBmp(file->data(), file->size());
    ASSERT_TRUE(picture.ok()) << picture.error();
    std::unique_ptr<Region> region = RegionFromBitmap(&picture.value(), kGreen, true);
    ASSERT_NE(region, nullptr);
    ExpectSamePixels(Paint(*region, width, height), want, file == &eight ? "8-bit" : "24-bit");
  }
}

TEST(RegionFromBitmap, PictureWithoutKeyIsFullRows) {
  Surface picture = Surface::Create(7, 5, RowOrder::BottomUp, 0x123456).take();
  picture.RowFromTop(2)[3] = 0x00FE00;  // close to green is not green
  std::unique_ptr<Region> region = RegionFromBitmap(&picture, kGreen, true);
  ASSERT_NE(region, nullptr);
  // Five equal rows come back as one rectangle rather than five.
  EXPECT_EQ(region->Rects(), (std::vector<Rect>{{0, 0, 7, 5}}));
  ExpectSamePixels(Paint(*region, 7, 5), Surface::Create(7, 5, RowOrder::TopDown, 0xFFFFFF).take(),
                   "full");
}

TEST(RegionFromBitmap, ComparesOnlyTheColourBytes) {
  // The top byte of key and pixels carries no colour.
  const Surface picture = Picture(3, {0xAA00FF00, 0x0000FF00, 0x00FF0000}, RowOrder::TopDown);
  // Without their top bytes the first two pixels and the key are all 0x00FF00, so just the red
  // pixel at column 2 is left.
  std::unique_ptr<Region> region = RegionFromBitmap(&picture, 0x7700FF00, true);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->Rects(), (std::vector<Rect>{{2, 0, 3, 1}}));
}

TEST(RegionFromBitmap, NullEmptyAndAllKey) {
  // Null means there was no picture or no area to work on. A picture made wholly of the key colour
  // still gives a region, an empty one, so a caller has to tell the two apart.
  EXPECT_EQ(RegionFromBitmap(nullptr, kGreen, true), nullptr);
  const Surface empty = Surface::Create(0, 4).take();
  EXPECT_EQ(RegionFromBitmap(&empty, kGreen, true), nullptr);
  const Surface green = Surface::Create(5, 3, RowOrder::BottomUp, kGreen).take();
  std::unique_ptr<Region> region = RegionFromBitmap(&green, kGreen, true);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(region->Empty());
}

TEST(RegionFromBitmap, ManyRunsGiveTheSameRegionAsOneList) {
  // A 480x360 skin-sized picture speckled with key pixels: far more than one
  // batch of runs.
  const int width = 480, height = 360;
  // A fixed seed makes the same picture on every run.
  std::mt19937 rng(11);
  Surface picture = Surface::Create(width, height, RowOrder::BottomUp, 0x336699).take();
  // About one pixel in 23 becomes key, and rows 101 to 139 are solid key from column 201 on, so
  // densely and thinly filled rows both occur.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (rng() % 23 == 0 || (y > 100 && y < 140 && x > 200)) picture.RowFromTop(y)[x] = kGreen;

  std::vector<Rect> runs;
  Surface want = Surface::Create(width, height).take();
  // A plain scan that serves as the reference: it skips key pixels, then follows a run to the next
  // key pixel or the row's end.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (picture.PixelFromTop(x, y) == kGreen) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && picture.PixelFromTop(x, y) != kGreen) want.RowFromTop(y)[x++] = 0xFFFFFF;
      // x already stands one past the run, which is the exclusive right edge a Rect wants.
      runs.push_back(Rect{start, y, x, y + 1});
    }
  }
  // Guards the test itself: with too few runs the joining of several batches would go untried.
  ASSERT_GT(runs.size(), static_cast<size_t>(3 * kRegionRunBatch));
  std::unique_ptr<Region> region = RegionFromBitmap(&picture, kGreen, true);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(*region, Region::FromRects(runs));
  ExpectSamePixels(Paint(*region, width, height), want, "speckled");
}

}  // namespace
