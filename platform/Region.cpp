#include "platform/Region.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

// Every operation writes its result band by band through BandWriter, which
// keeps the form canonical: spans inside a band are sorted, disjoint and never
// touching, and a band that continues the previous one with the same spans is
// folded into it. Binary operations walk both operands' bands once, so they run
// in time linear in the operands' sizes.

namespace {

struct Span {
  int left;
  int right;
  bool operator==(const Span&) const = default;
};
using Spans = std::vector<Span>;

class BandWriter {
 public:
  explicit BandWriter(std::vector<Rect>& out) : out_(out) {}

  void Add(int top, int bottom, const Spans& spans) {
    if (spans.empty() || top >= bottom) return;
    if (hasLast_ && out_[lastStart_].bottom == top && out_.size() - lastStart_ == spans.size() &&
        SameSpans(spans)) {
      for (size_t i = lastStart_; i < out_.size(); ++i) out_[i].bottom = bottom;
      return;
    }
    hasLast_ = true;
    lastStart_ = out_.size();
    for (const Span& s : spans) out_.push_back(Rect{s.left, top, s.right, bottom});
  }

 private:
  bool SameSpans(const Spans& spans) const {
    for (size_t i = 0; i < spans.size(); ++i) {
      const Rect& r = out_[lastStart_ + i];
      if (r.left != spans[i].left || r.right != spans[i].right) return false;
    }
    return true;
  }

  std::vector<Rect>& out_;
  bool hasLast_ = false;
  size_t lastStart_ = 0;
};

// One past the last rectangle of the band starting at `start`.
size_t BandEnd(const std::vector<Rect>& rects, size_t start) {
  size_t end = start;
  while (end < rects.size() && rects[end].top == rects[start].top) ++end;
  return end;
}

void LoadSpans(const std::vector<Rect>& rects, size_t begin, size_t end, Spans& out) {
  out.clear();
  for (size_t i = begin; i < end; ++i) out.push_back(Span{rects[i].left, rects[i].right});
}

// Appends s to sorted output, joining it with the last span when they overlap or touch.
void PushJoined(Spans& out, Span s) {
  if (!out.empty() && s.left <= out.back().right) {
    out.back().right = std::max(out.back().right, s.right);
  } else {
    out.push_back(s);
  }
}

void SpansUnion(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].left <= b[j].left)) {
      PushJoined(out, a[i++]);
    } else {
      PushJoined(out, b[j++]);
    }
  }
}

void SpansIntersect(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int left = std::max(a[i].left, b[j].left);
    const int right = std::min(a[i].right, b[j].right);
    if (left < right) out.push_back(Span{left, right});
    if (a[i].right < b[j].right) {
      ++i;
    } else {
      ++j;
    }
  }
}

void SpansSubtract(const Spans& a, const Spans& b, Spans& out) {
  out.clear();
  size_t j = 0;
  for (Span s : a) {
    while (j < b.size() && b[j].right <= s.left) ++j;
    size_t k = j;
    while (k < b.size() && b[k].left < s.right) {
      if (b[k].left > s.left) out.push_back(Span{s.left, b[k].left});
      s.left = std::max(s.left, b[k].right);
      if (s.left >= s.right) break;
      ++k;
    }
    if (s.left < s.right) out.push_back(s);
  }
}

enum class Op { Union, Intersect, Subtract };

// The working storage of Combine, kept per thread: a paint combines regions
// many times a frame, and reusing it (and the result's own storage) keeps
// that free of allocations once the sizes have been seen.
struct Scratch {
  std::vector<Rect> out;
  Spans sa, sb, merged;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Writes the result into `result`, which may be one of the operands.
void Combine(const std::vector<Rect>& a, const std::vector<Rect>& b, Op op,
             std::vector<Rect>& result) {
  Scratch& scratch = ThreadScratch();
  std::vector<Rect>& out = scratch.out;
  out.clear();
  out.reserve(op == Op::Intersect ? std::min(a.size(), b.size()) : a.size() + b.size());
  BandWriter writer(out);
  Spans &sa = scratch.sa, &sb = scratch.sb, &merged = scratch.merged;
  const Spans none;
  size_t ia = 0, ib = 0;
  size_t ea = 0, eb = 0;                          // ends of the current bands
  size_t loadedA = SIZE_MAX, loadedB = SIZE_MAX;  // bands whose spans are loaded
  int y = INT_MIN;
  while (ia < a.size() || ib < b.size()) {
    const bool haveA = ia < a.size();
    const bool haveB = ib < b.size();
    if (op == Op::Intersect && (!haveA || !haveB)) break;
    if (op == Op::Subtract && !haveA) break;
    const int aTop = haveA ? a[ia].top : INT_MAX;
    const int bTop = haveB ? b[ib].top : INT_MAX;
    const int top = std::max(y, std::min(aTop, bTop));
    const int nextA = haveA ? (top < aTop ? aTop : a[ia].bottom) : INT_MAX;
    const int nextB = haveB ? (top < bTop ? bTop : b[ib].bottom) : INT_MAX;
    const int bottom = std::min(nextA, nextB);
    const bool inA = haveA && aTop <= top;
    const bool inB = haveB && bTop <= top;
    // Each band is measured and loaded once, however many slices it spans.
    if (haveA && loadedA != ia) {
      ea = BandEnd(a, ia);
      LoadSpans(a, ia, ea, sa);
      loadedA = ia;
    }
    if (haveB && loadedB != ib) {
      eb = BandEnd(b, ib);
      LoadSpans(b, ib, eb, sb);
      loadedB = ib;
    }
    const Spans& spansA = inA ? sa : none;
    const Spans& spansB = inB ? sb : none;
    switch (op) {
      case Op::Union:
        SpansUnion(spansA, spansB, merged);
        break;
      case Op::Intersect:
        SpansIntersect(spansA, spansB, merged);
        break;
      case Op::Subtract:
        SpansSubtract(spansA, spansB, merged);
        break;
    }
    writer.Add(top, bottom, merged);
    y = bottom;
    if (haveA && a[ia].bottom <= y) ia = ea;
    if (haveB && b[ib].bottom <= y) ib = eb;
    if (bottom == INT_MAX) break;
  }
  result.assign(out.begin(), out.end());
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

Region::Region(const Rect& rect) {
  if (!rect.Empty()) rects_.push_back(rect);
}

Region Region::FromRects(const std::vector<Rect>& rects) {
  // Sweep downward over every distinct top and bottom edge. Between two edges
  // the set of covering rectangles is fixed, so each slice is one band made of
  // their merged x-spans.
  std::vector<Rect> input;
  input.reserve(rects.size());
  for (const Rect& r : rects) {
    if (!r.Empty()) input.push_back(r);
  }
  Region region;
  if (input.empty()) return region;
  // Runs gathered row by row arrive sorted already; the checks keep that case
  // free of sorting.
  const auto byTopLeft = [](const Rect& p, const Rect& q) {
    return p.top != q.top ? p.top < q.top : p.left < q.left;
  };
  if (!std::is_sorted(input.begin(), input.end(), byTopLeft)) {
    std::sort(input.begin(), input.end(), byTopLeft);
  }
  std::vector<int> tops, bottoms;
  tops.reserve(input.size());
  bottoms.reserve(input.size());
  for (const Rect& r : input) {
    if (tops.empty() || tops.back() != r.top) tops.push_back(r.top);
    bottoms.push_back(r.bottom);
  }
  if (!std::is_sorted(bottoms.begin(), bottoms.end())) std::sort(bottoms.begin(), bottoms.end());
  bottoms.erase(std::unique(bottoms.begin(), bottoms.end()), bottoms.end());
  std::vector<int> edges;
  edges.reserve(tops.size() + bottoms.size());
  std::merge(tops.begin(), tops.end(), bottoms.begin(), bottoms.end(), std::back_inserter(edges));
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // The covering rectangles stay sorted by left edge: expired ones are
  // filtered out in order and new ones (sorted among themselves) are merged
  // in, so no slice needs a sort of its own.
  struct Active {
    int left;
    int right;
    int bottom;
  };
  const auto byLeft = [](const Active& p, const Active& q) { return p.left < q.left; };
  BandWriter writer(region.rects_);
  std::vector<Active> active;
  Spans merged;
  size_t next = 0;
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int top = edges[e];
    const int bottom = edges[e + 1];
    std::erase_if(active, [top](const Active& a) { return a.bottom <= top; });
    const size_t old = active.size();
    while (next < input.size() && input[next].top == top) {
      active.push_back(Active{input[next].left, input[next].right, input[next].bottom});
      ++next;
    }
    if (old != 0 && old != active.size()) {
      std::inplace_merge(active.begin(), active.begin() + static_cast<ptrdiff_t>(old), active.end(),
                         byLeft);
    }
    if (active.empty()) continue;
    merged.clear();
    for (const Active& a : active) PushJoined(merged, Span{a.left, a.right});
    writer.Add(top, bottom, merged);
  }
  return region;
}

void Region::Union(const Region& other) {
  if (other.rects_.empty()) return;
  if (rects_.empty()) {
    rects_ = other.rects_;
    return;
  }
  Combine(rects_, other.rects_, Op::Union, rects_);
}

void Region::Intersect(const Region& other) {
  if (other.rects_.size() == 1) {
    Intersect(other.rects_.front());
    return;
  }
  if (rects_.empty()) return;
  Combine(rects_, other.rects_, Op::Intersect, rects_);
}

void Region::Intersect(const Rect& o) {
  if (rects_.empty()) return;
  // Clipping to a rectangle is what painting does most: a rectangle stays
  // one, and a region inside the rectangle stays as it is.
  if (rects_.size() == 1) {
    Rect& r = rects_.front();
    r = Rect{std::max(r.left, o.left), std::max(r.top, o.top), std::min(r.right, o.right),
             std::min(r.bottom, o.bottom)};
    if (r.Empty()) rects_.clear();
    return;
  }
  if (Inside(Bounds(), o)) return;
  Combine(rects_, Region(o).rects_, Op::Intersect, rects_);
}

void Region::Subtract(const Region& other) {
  if (rects_.empty() || other.rects_.empty()) return;
  if (!Overlap(Bounds(), other.Bounds())) return;
  Combine(rects_, other.rects_, Op::Subtract, rects_);
}

void Region::Offset(int dx, int dy) {
  for (Rect& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool Region::Contains(int x, int y) const {
  // Bottoms never decrease from band to band, so the first rectangle ending
  // below y starts the only band that can hold it.
  auto band = std::upper_bound(rects_.begin(), rects_.end(), y,
                               [](int value, const Rect& r) { return value < r.bottom; });
  if (band == rects_.end() || band->top > y) return false;
  const int top = band->top;
  auto bandEnd = std::find_if(band, rects_.end(), [top](const Rect& r) { return r.top != top; });
  auto after =
      std::upper_bound(band, bandEnd, x, [](int value, const Rect& r) { return value < r.left; });
  if (after == band) return false;
  return x < std::prev(after)->right;
}

Rect Region::Bounds() const {
  if (rects_.empty()) return Rect{};
  Rect bounds{INT_MAX, rects_.front().top, INT_MIN, rects_.back().bottom};
  for (const Rect& r : rects_) {
    bounds.left = std::min(bounds.left, r.left);
    bounds.right = std::max(bounds.right, r.right);
  }
  return bounds;
}
