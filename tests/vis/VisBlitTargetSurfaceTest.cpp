/*
 * Blits blocks whose pixels encode their own position into a plain picture and compares it with
 * one built pixel by pixel. A pixel may land only where the window's rectangle, the block, the
 * optional clip and the shown region all agree. The clip is tested in window coordinates, the
 * shown region in picture coordinates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/vis/VisBlitTargetSurface.h"
#include "tests/support/PictureCheck.h"

namespace {

constexpr int kPictureWidth = 12, kPictureHeight = 10;
constexpr uint32_t kFace = 0x00ABCDEF;

// A block's pixel (x, row from the bottom): every one tells where it came from.
uint32_t BlockPixel(int x, int row) {
  // Pixel x = 3, row = 2 becomes 0x00100302, so a shifted or flipped copy cannot match by chance,
  // and no block pixel used here equals kFace.
  return 0x00100000u + static_cast<uint32_t>(x) * 0x100 + static_cast<uint32_t>(row);
}

std::vector<uint32_t> Block(int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(row) * w + x] = BlockPixel(x, row);
  return pixels;
}

TEST(VisBlitTargetSurface, LandsAtItsPlaceThroughTheClipAndTheOutlineOnly) {
  const Region all(Rect{0, 0, kPictureWidth, kPictureHeight});
  Region notched = all;
  notched.Subtract(Region(Rect{0, 0, 4, 3}));  // the main window's outline leaves a corner out
  struct Case {
    const char* name;
    Rect place;
    Region shows;
    std::shared_ptr<const Region> clip;
    int blockWidth, blockHeight;
  } cases[] = {
      {"plain", Rect{2, 1, 8, 6}, all, nullptr, 6, 5},
      {"clipped", Rect{2, 1, 8, 6}, all,
       std::make_shared<const Region>(Region::FromRects({Rect{1, 0, 5, 2}, Rect{0, 3, 2, 5}})), 6,
       5},
      {"outline", Rect{2, 1, 8, 6}, notched, nullptr, 6, 5},
      {"off the picture", Rect{-2, 7, 4, 12}, all, nullptr, 6, 5},
      {"block smaller", Rect{2, 1, 8, 6}, all, nullptr, 4, 3},
      {"block larger", Rect{2, 1, 8, 6}, all, nullptr, 9, 8},
  };
  for (const Case& c : cases) {
    Surface picture =
        Surface::Create(kPictureWidth, kPictureHeight, RowOrder::TopDown, kFace).take();
    VisBlitTargetSurface target(picture, c.place, c.shows);
    target.SetClip(c.clip);
    const std::vector<uint32_t> block = Block(c.blockWidth, c.blockHeight);
    target.Blit(block.data(), c.blockWidth, c.blockHeight);

    Surface want = Surface::Create(kPictureWidth, kPictureHeight, RowOrder::TopDown, kFace).take();
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        const int wx = x - c.place.left, wy = y - c.place.top;  // window coordinates
        const bool inWindow = wx >= 0 && wy >= 0 && wx < c.place.Width() && wy < c.place.Height();
        const bool inBlock = wx < c.blockWidth && wy < c.blockHeight;
        // Blocks hold their bottom row first, so the window's top line reads the block's last row:
        // at height 5, wy = 0 takes row 4. The block of height 8 in a window 5 high therefore
        // shows rows 7 to 3 and loses its lowest three.
        if (inWindow && inBlock && (!c.clip || c.clip->Contains(wx, wy)) && c.shows.Contains(x, y))
          want.RowFromTop(y)[x] = BlockPixel(wx, c.blockHeight - 1 - wy);
      }
    }
    ExpectSamePixels(picture, want, c.name);
    EXPECT_EQ(target.blitCount(), 1) << c.name;
  }
}

TEST(VisBlitTargetSurface, AnEmptyBlockChangesNothing) {
  Surface picture = Surface::Create(kPictureWidth, kPictureHeight, RowOrder::TopDown, kFace).take();
  const Surface before = picture;
  VisBlitTargetSurface target(picture, Rect{0, 0, 4, 4}, Region(Rect{0, 0, 12, 10}));
  const std::vector<uint32_t> block = Block(4, 4);
  // A null pointer, a zero width and a negative height must each leave the picture alone and must
  // not count as a blit either.
  target.Blit(nullptr, 4, 4);
  target.Blit(block.data(), 0, 4);
  target.Blit(block.data(), 4, -1);
  ExpectSamePixels(picture, before, "unchanged");
  EXPECT_EQ(target.blitCount(), 0);
}

}  // namespace
