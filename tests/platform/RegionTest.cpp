/*
 * Checks region arithmetic against the plainest possible model, a grid with one flag per pixel.
 * Random rectangles are turned both into regions and into pixel grids, the same set operation is
 * applied to each side, and the results must cover the same pixels. A separate check walks the
 * rectangle list to see that it is in its one banded form, since equality between regions is
 * expected to hold however they were built. Fixed shapes with hand-worked results come first, and
 * a large batch of one-row runs comes last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "platform/Region.h"

namespace {

// Coordinates of the random cases lie in [kLow, kHigh); the brute-force pixel
// grid has room around them for offsets.
constexpr int kLow = -3;
// As an edge this value can occur, but as a pixel it cannot: a rectangle with right = 21 has its
// last pixel at x = 20.
constexpr int kHigh = 21;
// The grid spans -20 to 39 on both axes. The furthest the tests go is x = 27 and y = -7, from
// moving pixels by (7, -4), so every pixel they set has a cell.
constexpr int kGridLow = -20;
constexpr int kGridSide = 60;

// The pixel set as a grid of flags, the plainest possible model of a region.
struct Pixels {
  std::vector<uint8_t> on = std::vector<uint8_t>(kGridSide * kGridSide, 0);
  bool Has(int x, int y) const {
    if (x < kGridLow || y < kGridLow || x >= kGridLow + kGridSide || y >= kGridLow + kGridSide)
      return false;
    return on[(y - kGridLow) * kGridSide + (x - kGridLow)] != 0;
  }
  void Set(int x, int y, bool value = true) {
    EXPECT_TRUE(x >= kGridLow && y >= kGridLow && x < kGridLow + kGridSide &&
                y < kGridLow + kGridSide);
    on[(y - kGridLow) * kGridSide + (x - kGridLow)] = value;
  }
  // Searching for exactly 1 is enough because cells are written only from bool values.
  bool Empty() const { return std::find(on.begin(), on.end(), 1) == on.end(); }
  bool operator==(const Pixels&) const = default;
};

Pixels PixelsOf(const std::vector<Rect>& rects) {
  Pixels out;
  // Right and bottom are exclusive, so an empty rectangle sets nothing, and overlapping rectangles
  // just set the same flag again.
  for (const Rect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.Set(x, y);
  return out;
}

Pixels PixelsOf(const Region& region) {
  return PixelsOf(region.Rects());
}

template <typename F>
Pixels Combine(const Pixels& a, const Pixels& b, F f) {
  Pixels out;
  for (size_t i = 0; i < out.on.size(); ++i) out.on[i] = f(a.on[i] != 0, b.on[i] != 0);
  return out;
}

// The banded form: y-sorted bands of equal top and bottom, x-sorted spans that
// neither overlap nor touch, no two touching bands with the same spans.
::testing::AssertionResult IsCanonical(const Region& region) {
  // Each turn of the loop takes one band, rects[i] up to but not including rects[end], all with
  // the same top. The previous band's range is kept so that the two can be compared.
  const std::vector<Rect>& rects = region.Rects();
  size_t prevStart = 0, prevEnd = 0;
  size_t i = 0;
  while (i < rects.size()) {
    size_t end = i;
    while (end < rects.size() && rects[end].top == rects[i].top) ++end;
    for (size_t k = i; k < end; ++k) {
      const Rect& r = rects[k];
      if (r.Empty()) return ::testing::AssertionFailure() << "empty rectangle at " << k;
      if (r.bottom != rects[i].bottom)
        return ::testing::AssertionFailure() << "ragged band at " << k;
      // Using >= rejects touching as well as overlap: spans 0-2 and 2-4 in one band should have
      // been the single span 0-4. It also rejects spans that are out of x order.
      if (k > i && rects[k - 1].right >= r.left)
        return ::testing::AssertionFailure() << "spans overlap or touch at " << k;
    }
    if (i > 0) {
      if (rects[prevStart].bottom > rects[i].top)
        return ::testing::AssertionFailure() << "bands overlap at " << i;
      // Touching bands are fine as long as their spans differ. In the L shape {0,0,1,2}, {0,2,3,3}
      // the bands meet at y = 2 and have one span each, but the right edges are 1 and 3, so they
      // stay apart.
      bool same = rects[prevStart].bottom == rects[i].top && end - i == prevEnd - prevStart;
      for (size_t k = 0; same && k < end - i; ++k)
        same = rects[prevStart + k].left == rects[i + k].left &&
               rects[prevStart + k].right == rects[i + k].right;
      if (same) return ::testing::AssertionFailure() << "unmerged identical bands at " << i;
    }
    prevStart = i;
    prevEnd = end;
    i = end;
  }
  return ::testing::AssertionSuccess();
}

std::vector<Rect> RandomRects(std::mt19937& rng, int count) {
  // Both ends of this distribution are inclusive, so kHigh itself can be drawn as an edge.
  std::uniform_int_distribution<int> coord(kLow, kHigh);
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    int l = coord(rng), r = coord(rng), t = coord(rng), b = coord(rng);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    rects.push_back(Rect{l, t, r, b});  // some are empty on purpose
  }
  return rects;
}

// A region grown one rectangle at a time, the slowest but plainest way.
Region UnionOneByOne(const std::vector<Rect>& rects) {
  Region region;
  for (const Rect& r : rects) region.Union(Region(r));
  return region;
}

TEST(Region, SimpleShapes) {
  EXPECT_TRUE(Region().Empty());
  EXPECT_TRUE(Region(Rect{3, 3, 3, 9}).Empty());
  EXPECT_EQ(Region().Bounds(), Rect{});

  // Two touching squares side by side become one rectangle.
  Region wide = Region::FromRects({{0, 0, 2, 2}, {2, 0, 4, 2}});
  EXPECT_EQ(wide.Rects(), (std::vector<Rect>{{0, 0, 4, 2}}));
  // Stacked one-row runs of the same extent become one rectangle.
  Region tall = Region::FromRects({{1, 0, 5, 1}, {1, 1, 5, 2}, {1, 2, 5, 3}});
  EXPECT_EQ(tall.Rects(), (std::vector<Rect>{{1, 0, 5, 3}}));
  // An L shape splits into two bands.
  Region ell = Region::FromRects({{0, 0, 1, 3}, {0, 2, 3, 3}});
  // The second rectangle starts at y = 2, so the shape is cut there: rows 0 and 1 keep the span
  // 0-1, and row 2 takes the union 0-3.
  EXPECT_EQ(ell.Rects(), (std::vector<Rect>{{0, 0, 1, 2}, {0, 2, 3, 3}}));
  EXPECT_EQ(ell.Bounds(), (Rect{0, 0, 3, 3}));
  EXPECT_TRUE(ell.Contains(0, 0));
  EXPECT_TRUE(ell.Contains(2, 2));
  EXPECT_FALSE(ell.Contains(1, 1));
  // This point and the next lie exactly on the right and bottom edges, which do not belong to the
  // region.
  EXPECT_FALSE(ell.Contains(3, 2));
  EXPECT_FALSE(ell.Contains(0, 3));
  EXPECT_FALSE(ell.Contains(0, -1));

  ell.Offset(10, -5);
  EXPECT_EQ(ell.Rects(), (std::vector<Rect>{{10, -5, 11, -3}, {10, -3, 13, -2}}));

  Region hole(Rect{0, 0, 3, 3});
  hole.Subtract(Region(Rect{1, 1, 2, 2}));
  // The top and bottom rows have the same span but do not touch, so they stay separate bands
  // around the split middle row.
  EXPECT_EQ(hole.Rects(),
            (std::vector<Rect>{{0, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {0, 2, 3, 3}}));
  EXPECT_FALSE(hole.Contains(1, 1));

  Region cut(Rect{0, 0, 4, 4});
  cut.Intersect(Region(Rect{2, 2, 8, 8}));
  EXPECT_EQ(cut.Rects(), (std::vector<Rect>{{2, 2, 4, 4}}));
  cut.Intersect(Region(Rect{10, 10, 12, 12}));
  EXPECT_TRUE(cut.Empty());
}

TEST(Region, OperationsMatchPixelSets) {
  // The fixed seed makes every run draw the same rectangles, so the round number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(20261218);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The counts run over 1 to 9 and 1 to 5. As 9 and 5 share no factor, all 45 pairs of counts
    // come up within the first 45 rounds.
    const std::vector<Rect> ra = RandomRects(rng, 1 + round % 9);
    const std::vector<Rect> rb = RandomRects(rng, 1 + round % 5);
    const Region a = Region::FromRects(ra);
    const Region b = Region::FromRects(rb);
    const Pixels pa = PixelsOf(ra);
    const Pixels pb = PixelsOf(rb);
    ASSERT_TRUE(IsCanonical(a));
    ASSERT_EQ(PixelsOf(a), pa);
    // Equality is exact: any way of building the same pixels gives equal regions.
    ASSERT_EQ(UnionOneByOne(ra), a);

    Region u = a;
    u.Union(b);
    Region v = b;
    v.Union(a);
    const Pixels pu = Combine(pa, pb, [](bool p, bool q) { return p || q; });
    ASSERT_TRUE(IsCanonical(u));
    ASSERT_EQ(PixelsOf(u), pu);
    // Swapping the operands must give an equal region, not merely the same pixels.
    ASSERT_EQ(u, v);

    Region in = a;
    in.Intersect(b);
    const Pixels pi = Combine(pa, pb, [](bool p, bool q) { return p && q; });
    ASSERT_TRUE(IsCanonical(in));
    ASSERT_EQ(PixelsOf(in), pi);

    Region sub = a;
    sub.Subtract(b);
    const Pixels ps = Combine(pa, pb, [](bool p, bool q) { return p && !q; });
    ASSERT_TRUE(IsCanonical(sub));
    ASSERT_EQ(PixelsOf(sub), ps);

    // One rectangle against a region and against another rectangle: a
    // random one, one around everything, the region's own bounds, one
    // beside it.
    const Rect around{kLow - 1, kLow - 1, kHigh + 1, kHigh + 1};
    const Rect beside{kHigh + 2, kLow, kHigh + 5, kHigh};
    // The last rectangle has left equal to right and so is empty: intersecting with it must leave
    // nothing, and subtracting it must change nothing.
    for (const Rect& r : {rb.front(), around, a.Bounds(), beside, Rect{5, 5, 5, 9}}) {
      const Pixels pr = PixelsOf(std::vector<Rect>{r});
      for (const Region& operand : {a, Region(a.Bounds())}) {
        const Pixels po = PixelsOf(operand);
        Region clipped = operand;
        clipped.Intersect(Region(r));
        ASSERT_TRUE(IsCanonical(clipped));
        ASSERT_EQ(PixelsOf(clipped), Combine(po, pr, [](bool p, bool q) { return p && q; }));
        Region direct = operand;
        direct.Intersect(r);
        // Intersect also takes a bare rectangle. Comparing with clipped, already checked against
        // the pixels, covers that overload without a second pixel comparison.
        ASSERT_EQ(direct, clipped);
        Region cut = operand;
        cut.Subtract(Region(r));
        ASSERT_TRUE(IsCanonical(cut));
        ASSERT_EQ(PixelsOf(cut), Combine(po, pr, [](bool p, bool q) { return p && !q; }));
      }
    }

    // The range reaches one pixel beyond the drawn coordinates on each side, so points just
    // outside the region are asked about too.
    for (int y = kLow - 1; y <= kHigh; ++y)
      for (int x = kLow - 1; x <= kHigh; ++x)
        ASSERT_EQ(u.Contains(x, y), pu.Has(x, y)) << x << "," << y;

    if (!pu.Empty()) {
      // The box starts inside out so that the first pixel sets all four sides: a lone pixel at (4,
      // 6) gives {4, 6, 5, 7}. With no pixels it would stay inverted, hence the test for emptiness
      // above.
      Rect box{kHigh, kHigh, kLow, kLow};
      for (int y = kLow; y < kHigh; ++y)
        for (int x = kLow; x < kHigh; ++x)
          if (pu.Has(x, y)) {
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
          }
      ASSERT_EQ(u.Bounds(), box);
    }

    Region moved = u;
    moved.Offset(7, -4);
    Pixels pm;
    for (int y = kLow; y < kHigh; ++y)
      for (int x = kLow; x < kHigh; ++x)
        if (pu.Has(x, y)) pm.Set(x + 7, y - 4);
    ASSERT_EQ(PixelsOf(moved), pm);
  }
}

TEST(Region, ManyOneRowRunsUniteLikeOneList) {
  // The skin window builds its shape from batches of one-row runs; uniting
  // batches must give the same region as one list of all runs.
  std::mt19937 rng(7);
  std::vector<Rect> runs;
  for (int y = 0; y < 300; ++y) {
    int x = 0;
    while (x < 200) {
      const int start = x + static_cast<int>(rng() % 7);
      const int end = start + 1 + static_cast<int>(rng() % 9);
      if (end > 200) break;
      runs.push_back(Rect{start, y, end, y + 1});
      // Leaving at least one free pixel after each run keeps the runs of a row from touching, so
      // none of them merge and the pixel at r.right is outside the region, as the last loop
      // expects.
      x = end + 1;
    }
  }
  // More than 4000 runs make at least three batches of 2000, so the union below really joins
  // several lists.
  ASSERT_GT(runs.size(), 4000u);
  const Region whole = Region::FromRects(runs);
  Region batched;
  // A batch can end in the middle of a row, in which case Union has to add spans to a band that
  // already exists.
  for (size_t i = 0; i < runs.size(); i += 2000) {
    const size_t end = std::min(runs.size(), i + 2000);
    batched.Union(Region::FromRects(std::vector<Rect>(runs.begin() + i, runs.begin() + end)));
  }
  EXPECT_EQ(batched, whole);
  EXPECT_TRUE(IsCanonical(whole));
  for (const Rect& r : runs) {
    EXPECT_TRUE(whole.Contains(r.left, r.top));
    EXPECT_TRUE(whole.Contains(r.right - 1, r.top));
    EXPECT_FALSE(whole.Contains(r.right, r.top));
  }
}

}  // namespace
