// ArtCanvas: a small anti-aliased painter for the art made by code. Shapes are
// signed distance functions (negative inside); a pixel's coverage comes from
// its distance to the edge, so every outline is smooth. Colours are straight
// alpha, 0..1 floats, composited source-over.
// Thread contract: a plain value; no shared state.
#pragma once

#include <functional>
#include <vector>

#include "platform/Surface.h"

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

Rgba Hex(unsigned rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba Lighter(const Rgba& c, float amount);  // toward white
Rgba Darker(const Rgba& c, float amount);   // toward black
Rgba Grey(const Rgba& c);                   // desaturated

using Sdf = std::function<float(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

namespace Shape {
Sdf RoundRect(float left, float top, float right, float bottom, float radius);
Sdf Circle(float cx, float cy, float r);
Sdf Ellipse(float cx, float cy, float rx, float ry);
Sdf Segment(float x0, float y0, float x1, float y1, float halfWidth);
Sdf Polygon(std::vector<float> xy);  // x0, y0, x1, y1, ...
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Intersect(Sdf a, Sdf b);
Sdf Offset(Sdf a, float by);  // grown by `by` (shrunk when negative)
Sdf Ring(Sdf a, float halfWidth);
}  // namespace Shape

namespace Fill {
Paint Solid(Rgba c);
Paint Vertical(float top, float bottom, Rgba a, Rgba b);
Paint Horizontal(float left, float right, Rgba a, Rgba b);
Paint Radial(float cx, float cy, float r, Rgba inner, Rgba outer);
}  // namespace Fill

class ArtCanvas {
 public:
  ArtCanvas(int width, int height, Rgba fill = {0, 0, 0, 0});

  int width() const { return width_; }
  int height() const { return height_; }

  // Source-over of colour c with the given coverage (0..1).
  void Blend(int x, int y, const Rgba& c, float coverage = 1.0f);
  void Set(int x, int y, const Rgba& c);
  Rgba Get(int x, int y) const;

  // Paints the shape; soft widens the edge (a blur-like glow when large).
  void Draw(const Sdf& shape, const Paint& paint, float soft = 1.0f);
  void Draw(const Sdf& shape, const Rgba& c, float soft = 1.0f) {
    Draw(shape, Fill::Solid(c), soft);
  }
  // A shadow or glow: the shape's coverage spread over `spread` pixels.
  void Glow(const Sdf& shape, const Rgba& c, float spread);

  // Copies a region of another canvas (for button pictures cut from a face).
  static ArtCanvas Crop(const ArtCanvas& from, int left, int top, int width, int height);

  // 0xAARRGGBB straight alpha; opaque forces alpha 255 (flattened on black).
  Surface ToSurface(bool opaque) const;

 private:
  int width_, height_;
  std::vector<Rgba> px_;
};
