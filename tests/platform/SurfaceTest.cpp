/*
 * Checks the size limits of a pixel surface and the two ways its rows can be stored. Creation
 * returns a result that holds either a surface or an error text; the remaining checks compare
 * access by stored row with access counted from the top of the picture.
 */
#include <gtest/gtest.h>

#include "platform/Surface.h"

namespace {

TEST(SurfaceCreate, RefusesNegativeAndAbsurdSizes) {
  struct Case {
    int width, height;
    bool ok;
  };
  const Case cases[] = {
      {0, 0, true},
      {0, 5, true},
      {3, 2, true},
      {-1, 2, false},
      {2, -1, false},
      {Surface::kMaxSide, 1, true},
      {Surface::kMaxSide + 1, 1, false},
      {1, Surface::kMaxSide + 1, false},
      {Surface::kMaxSide, Surface::kMaxSide, false},  // 256 M pixels, above kMaxPixels
      {8192, 8193, false},                            // one row past kMaxPixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Result<Surface> s = Surface::Create(c.width, c.height);
    EXPECT_EQ(s.ok(), c.ok);
    if (s.ok()) {
      EXPECT_EQ(s->width(), c.width);
      EXPECT_EQ(s->height(), c.height);
      // Widening the width first makes the product a size_t instead of an int.
      EXPECT_EQ(s->pixelCount(), static_cast<size_t>(c.width) * c.height);
      EXPECT_EQ(s->empty(), c.width == 0 || c.height == 0);
    } else {
      EXPECT_FALSE(s.error().empty());
    }
  }
}

TEST(Surface, FillAndRowOrder) {
  Surface s = Surface::Create(3, 2, RowOrder::BottomUp, 0x11).take();
  EXPECT_EQ(s.pitch(), 3);
  for (size_t i = 0; i < s.pixelCount(); ++i) EXPECT_EQ(s.data()[i], 0x11u);
  s.Fill(0x22);
  EXPECT_EQ(s.PixelFromTop(2, 1), 0x22u);

  // Stored row 0 of a bottom-up surface is the picture's bottom row.
  s.Row(0)[0] = 0xB0;
  s.Row(1)[0] = 0x70;
  // With two rows stored bottom-up, picture row y is stored row 1 - y.
  EXPECT_EQ(s.RowFromTop(0)[0], 0x70u);
  EXPECT_EQ(s.RowFromTop(1)[0], 0xB0u);
  EXPECT_EQ(s.PixelFromTop(0, 1), 0xB0u);
  // Points outside the picture read as 0 instead of touching a neighbouring row.
  EXPECT_EQ(s.PixelFromTop(-1, 0), 0u);
  EXPECT_EQ(s.PixelFromTop(3, 0), 0u);
  EXPECT_EQ(s.PixelFromTop(0, 2), 0u);

  // The copy stores its rows in reverse, so Row gives different pixels while PixelFromTop gives
  // the same picture.
  const Surface t = s.WithRowOrder(RowOrder::TopDown);
  EXPECT_EQ(t.rowOrder(), RowOrder::TopDown);
  EXPECT_EQ(t.Row(0)[0], 0x70u);
  EXPECT_EQ(t.Row(1)[0], 0xB0u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.PixelFromTop(x, y), s.PixelFromTop(x, y));
  const Surface back = t.WithRowOrder(RowOrder::BottomUp);
  EXPECT_EQ(back.Row(0)[0], 0xB0u);
}

}  // namespace
