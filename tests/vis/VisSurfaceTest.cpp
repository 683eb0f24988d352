#include <gtest/gtest.h>

#include "player/vis/VisSurface.h"
#include "tests/vis/VisTestSupport.h"

using vistest::FakeHost;

namespace {

// A mask W x H (top-down, as a BMP reads) with pure green on its left column
// and its top-right pixel, red elsewhere.
std::shared_ptr<const Surface> MakeMask(int w, int h) {
  Surface mask = Surface::Create(w, h, RowOrder::TopDown, 0xFF0000).take();
  for (int y = 0; y < h; ++y) mask.RowFromTop(y)[0] = 0x00FF00;
  mask.RowFromTop(0)[w - 1] = 0x00FF00;
  // Almost green is inside: only the exact key is outside.
  mask.RowFromTop(1)[1] = 0x00FE00;
  return std::make_shared<const Surface>(std::move(mask));
}

TEST(VisSurface, CreateClipsByMaskStoresRegionRepaintsAndClears) {
  FakeHost host(6, 4);
  host.mask = MakeMask(6, 4);
  VisSurface surface;
  surface.Create(host, host.OpenWindow(1), 6, 4);
  EXPECT_EQ(surface.width(), 6);
  EXPECT_EQ(surface.height(), 4);
  EXPECT_EQ(host.Invalidations(), 1);
  std::shared_ptr<const Region> clip = host.ClipRegion();
  ASSERT_TRUE(clip);
  Region want = Region::FromRects({{1, 0, 5, 1}, {1, 1, 6, 4}});
  EXPECT_EQ(*clip, want);
  EXPECT_EQ(surface.clip(), clip.get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(surface.Get(x, y), 0u);

  // The blit reaches only the mask's non-green pixels; rows flip to the window's.
  surface.Clear(0x123456);
  surface.Put(2, 0, 0xABCDEF);  // bottom row
  surface.Blit();
  VisBlitTargetMemory* window = host.window();
  ASSERT_NE(window, nullptr);
  std::vector<uint32_t> frame = window->Frame();
  for (int wy = 0; wy < 4; ++wy) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = want.Contains(x, wy);
      uint32_t expect = inside ? 0x123456u : 0xDEADBEu;
      if (inside && wy == 3 && x == 2) expect = 0xABCDEF;
      EXPECT_EQ(frame[static_cast<size_t>(wy) * 6 + x], expect) << x << "," << wy;
    }
  }
}

TEST(VisSurface, NewCreationReplacesTheSkinsRegion) {
  FakeHost host(4, 4);
  host.mask = MakeMask(4, 4);
  VisSurface first;
  first.Create(host, host.OpenWindow(1), 4, 4);
  std::shared_ptr<const Region> old = host.ClipRegion();
  host.mask = nullptr;  // a skin without a mask: unshaped
  VisSurface second;
  second.Create(host, host.OpenWindow(1), 4, 4);
  EXPECT_EQ(host.ClipRegion(), nullptr);
  EXPECT_EQ(host.Invalidations(), 2);
  // The first surface keeps its own region alive.
  EXPECT_EQ(first.clip(), old.get());
}

TEST(VisSurface, PutKeepsTheBoundsRuleAndGetReadsTheWholeSurface) {
  FakeHost host(5, 3);
  VisSurface surface;
  surface.Create(host, nullptr, 5, 3);
  surface.Clear(7);
  struct Case {
    int x, y;
    bool lands;
  } cases[] = {{0, 0, true},  {4, 1, true},   {4, 2, false}, {0, 2, false}, {-1, 0, false},
               {5, 0, false}, {0, -1, false}, {2, 3, false}, {2, 1, true}};
  for (const Case& c : cases) {
    surface.Clear(7);
    surface.Put(c.x, c.y, 9);
    const uint32_t got = surface.Get(c.x, c.y);
    if (c.lands)
      EXPECT_EQ(got, 9u) << c.x << "," << c.y;
    else if (c.x >= 0 && c.x < 5 && c.y >= 0 && c.y < 3)
      EXPECT_EQ(got, 7u) << c.x << "," << c.y;  // the top row stays as cleared
    else
      EXPECT_EQ(got, 0u) << c.x << "," << c.y;
  }
  surface.Clear(0x333333);
  EXPECT_EQ(surface.Get(3, 2), 0x333333u);
  surface.Blit();  // no drawing context: nothing happens
}

}  // namespace
