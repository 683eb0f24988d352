/*
 * Turns shape functions into painted pixels. A shape is a closure giving the signed distance from
 * a point to an outline, and a paint is one giving the colour at a point; both hold copies of
 * their inputs. Draw and Glow walk the tiles near a shape, sample it at pixel centres, make
 * coverage from the distance and hand the colour to Blend, which composites it. ToSurface rounds
 * the float pixels to bytes at the end.
 */
#include "tools/artgen/ArtCanvas.h"

#include <algorithm>
#include <cmath>

Rgba Hex(unsigned rgb, float alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
          alpha};
}
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  // The clamp makes the gradients below hold their end colours outside their range.
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
Rgba Lighter(const Rgba& c, float amount) {
  // The white carries c's own alpha, so only the colour moves: 0.2 lightened by 0.25 becomes 0.4.
  return Mix(c, {1, 1, 1, c.a}, amount);
}
Rgba Darker(const Rgba& c, float amount) {
  return Mix(c, {0, 0, 0, c.a}, amount);
}
Rgba Grey(const Rgba& c) {
  const float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  return {l, l, l, c.a};
}

namespace Shape {
Sdf RoundRect(float l, float t, float r, float b, float radius) {
  const float cx = (l + r) / 2, cy = (t + b) / 2, hx = (r - l) / 2, hy = (b - t) / 2;
  return [=](float x, float y) {
    // qx and qy measure from the box shrunk by the radius; taking the radius off at the end rounds
    // the corners. For a 20 x 10 box with radius 2, the centre has qx -8 and qy -3, giving -3 - 2
    // = -5, the distance to the nearest edge.
    const float qx = std::fabs(x - cx) - (hx - radius), qy = std::fabs(y - cy) - (hy - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}
Sdf Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
Sdf Ellipse(float cx, float cy, float rx, float ry) {
  // Good enough near the edge, which is all the painter needs.
  return [=](float x, float y) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    const float k = std::sqrt(dx * dx + dy * dy);
    // At the centre the gradient is zero and the formula below would give 0, which means "on the
    // edge".
    if (k == 0) return -std::min(rx, ry);
    const float gx = dx / rx, gy = dy / ry;
    // Scaled distance divided by its slope. With radii 10 and 5, the point 12 right of the centre
    // has k 1.2 and slope 0.12, so 0.2 * 1.2 / 0.12 = 2.
    return (k - 1) * k / (std::sqrt(gx * gx + gy * gy) + 1e-6f);
  };
}
Sdf Segment(float x0, float y0, float x1, float y1, float hw) {
  return [=](float x, float y) {
    const float px = x - x0, py = y - y0, dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    // Clamping to the ends gives round caps; a segment of no length becomes a disc.
    const float h = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * h, py - dy * h) - hw;
  };
}
Sdf Polygon(std::vector<float> v) {
  return [v](float x, float y) {
    const size_t n = v.size() / 2;
    float d = 1e9f;
    bool inside = false;
    // j trails i and starts at the last corner, so the outline closes itself.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
      const float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      const float h = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      d = std::min(d, std::hypot(wx - ex * h, wy - ey * h));
      // Each edge crossed by a ray from the point flips inside. The first test also keeps the
      // division off level edges.
      if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
    }
    return inside ? -d : d;
  };
}
Sdf Union(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(Sdf a, Sdf b) {
  // Negating b turns it inside out, so this is a meeting of a with everything outside b.
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}
Sdf Intersect(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
Sdf Offset(Sdf a, float by) {
  return [=](float x, float y) { return a(x, y) - by; };
}
Sdf Ring(Sdf a, float hw) {
  return [=](float x, float y) { return std::fabs(a(x, y)) - hw; };
}
}  // namespace Shape

namespace Fill {
Paint Solid(Rgba c) {
  return [=](float, float) { return c; };
}
Paint Vertical(float top, float bottom, Rgba a, Rgba b) {
  return [=](float, float y) { return Mix(a, b, (y - top) / (bottom - top)); };
}
Paint Horizontal(float left, float right, Rgba a, Rgba b) {
  return [=](float x, float) { return Mix(a, b, (x - left) / (right - left)); };
}
Paint Radial(float cx, float cy, float r, Rgba inner, Rgba outer) {
  return [=](float x, float y) { return Mix(inner, outer, std::hypot(x - cx, y - cy) / r); };
}
}  // namespace Fill

ArtCanvas::ArtCanvas(int width, int height, Rgba fill)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height, fill) {}

void ArtCanvas::Set(int x, int y, const Rgba& c) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) px_[static_cast<size_t>(y) * width_ + x] = c;
}

Rgba ArtCanvas::Get(int x, int y) const {
  // Crop relies on this: parts beyond the source come out transparent.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  return px_[static_cast<size_t>(y) * width_ + x];
}

void ArtCanvas::Blend(int x, int y, const Rgba& c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
  if (sa <= 0) return;
  Rgba& d = px_[static_cast<size_t>(y) * width_ + x];
  const float oa = sa + d.a * (1 - sa);
  if (oa <= 0) {
    d = {0, 0, 0, 0};
    return;
  }
  // Colours are stored unmultiplied, so the weighted sum is divided by the new alpha. Over an
  // empty pixel this gives c's colour exactly, with no dark fringe.
  d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
  d.a = oa;
}

namespace {

// Shapes are tested tile by tile first: a tile whose centre lies far outside
// cannot hold a covered pixel. The margin allows for distance estimates that
// grow a little faster than true distance (the ellipse, wavy ridges).
constexpr int kTile = 8;
constexpr float kTileReach = 1.5f * 0.7072f * kTile + 1.0f;

template <typename PixelFn>
void ForCoveredTiles(int width, int height, const Sdf& shape, float reach, PixelFn pixel) {
  for (int ty = 0; ty < height; ty += kTile)
    for (int tx = 0; tx < width; tx += kTile) {
      // reach is how far outside the outline the caller still paints. One sample at the tile's
      // centre can thus save 64 shape calls.
      if (shape(tx + kTile / 2.0f, ty + kTile / 2.0f) > reach + kTileReach) continue;
      for (int y = ty; y < std::min(ty + kTile, height); ++y)
        for (int x = tx; x < std::min(tx + kTile, width); ++x) pixel(x, y);
    }
}

}  // namespace

void ArtCanvas::Draw(const Sdf& shape, const Paint& paint, float soft) {
  ForCoveredTiles(width_, height_, shape, soft, [&](int x, int y) {
    const float cx = x + 0.5f, cy = y + 0.5f;
    const float d = shape(cx, cy);
    // The edge itself gets half coverage. With soft 1, a pixel is full from 0.5 inside and empty
    // from 0.5 outside; soft must be above zero.
    const float cover = std::clamp(0.5f - d / soft, 0.0f, 1.0f);
    if (cover > 0) Blend(x, y, paint(cx, cy), cover);
  });
}

void ArtCanvas::Glow(const Sdf& shape, const Rgba& c, float spread) {
  ForCoveredTiles(width_, height_, shape, spread, [&](int x, int y) {
    const float d = shape(x + 0.5f, y + 0.5f);
    if (d >= spread) return;
    // Squaring makes the glow fade fast at first: halfway through the spread it is at a quarter.
    // The inside gets full strength, so draw the glow before a shape that should cover it.
    const float t = d <= 0 ? 1.0f : 1.0f - d / spread;
    Blend(x, y, c, t * t);
  });
}

ArtCanvas ArtCanvas::Crop(const ArtCanvas& from, int left, int top, int width, int height) {
  ArtCanvas out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.Set(x, y, from.Get(left + x, top + y));
  return out;
}

Surface ArtCanvas::ToSurface(bool opaque) const {
  Surface s = Surface::Create(width_, height_, RowOrder::TopDown).take();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      Rgba c = px_[static_cast<size_t>(y) * width_ + x];
      // Multiplying by alpha is the same as compositing over black.
      if (opaque) c = {c.r * c.a, c.g * c.a, c.b * c.a, 1};
      auto ch = [](float v) {
        // The clamp keeps a channel within its byte, so it cannot spill into its neighbour when
        // packed.
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      };
      s.RowFromTop(y)[x] = ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
    }
  return s;
}
