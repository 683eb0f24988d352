// Region: an area of the plane as a set of non-overlapping rectangles, kept in
// a canonical banded form (rows of equal top and bottom, sorted by x), so two
// regions covering the same pixels compare equal. Coordinates: x to the right,
// y downward, right and bottom exclusive.
// Thread contract: a plain value; no shared state.
#pragma once

#include <vector>

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const Rect&) const = default;
};

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& rect);
  // Any rectangles, overlapping or not; empty ones are ignored.
  static Region FromRects(const std::vector<Rect>& rects);

  void Union(const Region& other);
  void Intersect(const Region& other);
  // The same as intersecting with Region(rect), without making that region.
  void Intersect(const Rect& rect);
  // Removes every pixel of other from this region.
  void Subtract(const Region& other);
  void Offset(int dx, int dy);

  bool Contains(int x, int y) const;
  bool Empty() const { return rects_.empty(); }
  Rect Bounds() const;
  // The canonical banded rectangles, top to bottom, left to right.
  const std::vector<Rect>& Rects() const { return rects_; }

  bool operator==(const Region& other) const { return rects_ == other.rects_; }

 private:
  std::vector<Rect> rects_;
};
