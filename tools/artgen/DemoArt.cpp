/*
 * Draws a set of animated stamps and still pictures purely from code and saves them as PNG files.
 * Two tables pair a name with a drawing function, and the write methods walk them, give each frame
 * or picture a canvas of its own, run the function on it and save the result. The functions
 * compose signed distance shapes and paint them back to front, so the order of draw calls decides
 * what covers what. Nothing is kept between frames: a stamp's look depends on the time value
 * alone, which makes every run draw the same art.
 */
#include "tools/artgen/DemoArt.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/image/ImageFile.h"
#include "tools/artgen/ArtCanvas.h"
#include "tools/artgen/ArtFile.h"
#include "tools/artgen/SkinArt.h"
#include "tools/authoring/MixLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265f;

// Turns a shape by turning the sample point the opposite way about (cx, cy), which keeps distances
// true. With y growing downward a positive angle turns clockwise: at a quarter turn, what lay at
// (cx + r, cy) appears at (cx, cy + r).
Sdf Rotate(Sdf s, float cx, float cy, float angle) {
  const float c = std::cos(angle), sn = std::sin(angle);
  return [=](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    return s(cx + dx * c + dy * sn, cy - dx * sn + dy * c);
  };
}

// Places 2 * points corners at even angles, outer radius on even indices and inner on odd ones.
// Subtracting a quarter turn makes the first tip point straight up at angle 0; five points give
// ten corners 36 degrees apart.
Sdf Star(float cx, float cy, float outer, float inner, int points, float angle) {
  std::vector<float> v;
  for (int i = 0; i < points * 2; ++i) {
    const float r = i % 2 ? inner : outer;
    const float a = angle + i * kPi / points - kPi / 2;
    v.push_back(cx + r * std::cos(a));
    v.push_back(cy + r * std::sin(a));
  }
  return Shape::Polygon(v);
}

// Two overlapping circles form the lobes and a downward triangle the tip. The whole spans about
// 1.05 * s to either side of cx and reaches 1.05 * s below cy, so s is roughly half the width.
Sdf Heart(float cx, float cy, float s) {
  using namespace Shape;
  return Union(Union(Circle(cx - s * 0.5f, cy - s * 0.25f, s * 0.55f),
                     Circle(cx + s * 0.5f, cy - s * 0.25f, s * 0.55f)),
               Polygon({cx - s * 1.02f, cy - s * 0.05f, cx + s * 1.02f, cy - s * 0.05f, cx,
                        cy + s * 1.05f}));
}

Rgba Hue(float h, float sat = 0.8f, float val = 1.0f) {
  // Hue wraps, so callers may run past 1: 1.16 becomes 0.16, which lies in sector 0 with f = 0.96,
  // close to yellow.
  h = h - std::floor(h);
  const float i = std::floor(h * 6), f = h * 6 - i;
  const float p = val * (1 - sat), q = val * (1 - f * sat), t = val * (1 - (1 - f) * sat);
  // A tiny negative hue can round up to exactly 1 after wrapping, giving sector 6; the modulo
  // brings it back to red.
  switch (static_cast<int>(i) % 6) {
    case 0:
      return {val, t, p, 1};
    case 1:
      return {q, val, p, 1};
    case 2:
      return {p, val, t, 1};
    case 3:
      return {p, q, val, 1};
    case 4:
      return {t, p, val, 1};
    default:
      return {val, p, q, 1};
  }
}

// Scales the colour's existing alpha instead of replacing it. The factor is clamped, so callers
// can pass sums such as k + 0.2 that exceed 1.
Rgba Alpha(Rgba c, float a) {
  c.a *= std::clamp(a, 0.0f, 1.0f);
  return c;
}

struct StampDef {
  const char* name;
  int width, height;
  // t runs from 0 on the first frame to 1 on the last; f is the frame's index.
  std::function<void(ArtCanvas&, float t, int f)> draw;
};

// The position in this list becomes the number in the stamp's folder name, so inserting or
// reordering entries renames the folders after them.
std::vector<StampDef> Stamps() {
  using namespace Shape;
  std::vector<StampDef> s;
  s.push_back({"star", 44, 44, [](ArtCanvas& c, float t, int) {
                 // k swells from 0 to 1 and back. The turn of 0.8 * pi is 144 degrees, two of the
                 // star's 72 degree steps, so the last frame matches the first and the animation
                 // can loop without a jump.
                 const float k = std::sin(kPi * t), cx = 22, cy = 22;
                 const Sdf star = Star(cx, cy, 6 + 12 * k, 3 + 5 * k, 5, t * kPi * 0.8f);
                 c.Glow(star, Hex(0xFFD36B, 0.55f * k), 7);
                 c.Draw(star, Fill::Radial(cx - 3, cy - 4, 16, Alpha(Hex(0xFFFBE0), k + 0.2f),
                                           Alpha(Hex(0xF2A516), k + 0.2f)));
               }});
  s.push_back({"heart", 44, 40, [](ArtCanvas& c, float t, int) {
                 // Three beats over the run, with the size factor between 0.78 and 1. The fade is
                 // separate: in over the first fifth, out over the last quarter.
                 const float beat = 0.78f + 0.22f * std::fabs(std::sin(t * kPi * 3));
                 const float fade = std::min(1.0f, std::min(t * 5, (1 - t) * 4));
                 const Sdf h = Heart(22, 19, 11 * beat);
                 c.Glow(h, Hex(0xFF4F7A, 0.5f * fade), 6);
                 c.Draw(h, Fill::Radial(17, 13, 20, Alpha(Hex(0xFF9DB5), fade),
                                        Alpha(Hex(0xD81E4F), fade)));
                 c.Draw(Ellipse(16, 13, 3.2f * beat, 2.2f * beat), Rgba{1, 1, 1, 0.55f * fade}, 2);
               }});
  s.push_back(
      {"bubbles", 40, 72, [](ArtCanvas& c, float t, int) {
         const float xs[3] = {12, 27, 19}, rs[3] = {6.5f, 4.5f, 3.5f}, lag[3] = {0, 0.25f, 0.45f};
         for (int i = 0; i < 3; ++i) {
           // Each bubble waits for its lag, then rises on its own clock. The shorter divisor
           // speeds late ones up but does not let them catch up: with lag 0.45, u is only 0.55 /
           // 0.73 = 0.75 at the end, so that bubble is still visible in the last frame.
           const float u = std::clamp((t - lag[i]) / (1 - lag[i] * 0.6f), 0.0f, 1.0f);
           if (u <= 0) continue;
           const float y = 66 - u * 56, x = xs[i] + 3 * std::sin(u * kPi * 3 + i);
           const float a = std::min(1.0f, std::min(u * 6, (1 - u) * 3));
           c.Draw(Circle(x, y, rs[i]), Rgba{0.6f, 0.85f, 1, 0.18f * a});
           c.Draw(Ring(Circle(x, y, rs[i]), 0.9f), Rgba{0.8f, 0.95f, 1, 0.9f * a}, 1.4f);
           c.Draw(Circle(x - rs[i] * 0.35f, y - rs[i] * 0.4f, rs[i] * 0.22f),
                  Rgba{1, 1, 1, 0.9f * a}, 1.5f);
         }
       }});
  s.push_back(
      {"note", 40, 48, [](ArtCanvas& c, float t, int) {
         // The absolute sine gives two hops of up to 10 pixels; subtracting it from y moves the
         // note up.
         const float bounce = std::fabs(std::sin(t * kPi * 2)) * 10;
         const float fade = std::min(1.0f, std::min(t * 6, (1 - t) * 5));
         // The note is drawn on a transparent canvas and then composited with its own alpha. The
         // glow comes afterwards and therefore lies over the note head, using the same bounce to
         // stay on it.
         ArtCanvas note(40, 48);
         SkinArt::DrawNote(note, 16, 38 - bounce, 26, Alpha(Hue(0.55f + t * 0.4f, 0.55f), fade));
         for (int y = 0; y < 48; ++y)
           for (int x = 0; x < 40; ++x) {
             const Rgba g = note.Get(x, y);
             if (g.a > 0) c.Blend(x, y, g);
           }
         c.Glow(Circle(16, 38 - bounce, 7), Alpha(Hue(0.55f + t * 0.4f, 0.4f), 0.35f * fade), 8);
       }});
  s.push_back({"flower", 52, 52, [](ArtCanvas& c, float t, int) {
                 // The flower is fully open near t = 0.45 and closed again from about t = 0.91,
                 // where the min holds the sine at its end.
                 const float open = std::sin(kPi * std::min(1.0f, t * 1.1f));
                 const float cx = 26, cy = 26;
                 for (int i = 0; i < 6; ++i) {
                   const float a = i * kPi / 3 + t * 0.8f;
                   const float r = 5 + 11 * open;
                   // The petal is built to the right of the centre and then swung into place.
                   // Fully open it reaches 16 + 10 = 26 pixels out, exactly half the canvas, so
                   // larger values would be cut off.
                   const Sdf petal =
                       Rotate(Ellipse(cx + r, cy, 4 + 6 * open, 3 + 2.5f * open), cx, cy, a);
                   c.Draw(petal,
                          Fill::Radial(cx, cy, 24, Alpha(Hex(0xFFF0FA), open + 0.1f),
                                       Alpha(Hex(0xC46BE8), open + 0.1f)),
                          1.5f);
                 }
                 c.Draw(Circle(cx, cy, 3 + 3 * open), Alpha(Hex(0xFFD04A), open + 0.2f), 1.5f);
               }});
  s.push_back({"comet", 96, 32, [](ArtCanvas& c, float t, int) {
                 const float x = 8 + t * 80, y = 22 - t * 12;
                 const float fade = std::min(1.0f, (1 - t) * 4 + 0.1f);
                 // Runs from the tail's end to the head, so brighter circles cover fainter ones.
                 // The offset of 34 back and 5 down follows the slope of the flight path, 80
                 // across and 12 up.
                 for (int i = 10; i >= 0; --i) {
                   const float k = i / 10.0f;
                   c.Draw(Circle(x - k * 34, y + k * 5, 5 * (1 - k) + 1),
                          Alpha(Mix(Hex(0xFFFFFF), Hex(0x5AB8FF), k), (1 - k) * 0.5f * fade), 2.5f);
                 }
                 c.Glow(Circle(x, y, 4), Alpha(Hex(0xBFE4FF), fade), 6);
                 c.Draw(Circle(x, y, 3.5f), Alpha(Hex(0xFFFFFF), fade), 1.5f);
               }});
  s.push_back({"ripple", 60, 60, [](ArtCanvas& c, float t, int) {
                 for (int i = 0; i < 3; ++i) {
                   // Rings start 0.18 apart. At t = 0 none has begun, so the first frame is empty;
                   // at t = 1 the second and third are still spreading.
                   const float u = t - i * 0.18f;
                   if (u <= 0 || u >= 1) continue;
                   c.Draw(Ring(Circle(30, 30, 3 + u * 25), 1.2f + 1.5f * (1 - u)),
                          Alpha(Hue(0.45f + i * 0.08f, 0.5f), (1 - u) * 0.9f), 1.8f);
                 }
               }});
  s.push_back({"sparkle", 36, 36, [](ArtCanvas& c, float t, int) {
                 // Squaring the sine shortens the bright phase, so the sparkle flashes instead of
                 // swelling evenly.
                 const float k = std::pow(std::sin(kPi * t), 2.0f);
                 const Sdf cross = Star(18, 18, 4 + 13 * k, 1.6f + 1.2f * k, 4, t * kPi / 4);
                 c.Glow(cross, Rgba{0.8f, 0.9f, 1, 0.6f * k}, 6);
                 c.Draw(cross, Rgba{1, 1, 1, std::min(1.0f, k + 0.15f)}, 1.2f);
               }});
  return s;
}

// Hashes the coordinates and seed to a value from 0 to 1. Unsigned arithmetic makes the overflow
// well defined, and equal inputs give equal values, so the picture does not change between runs.
float Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

Sdf Ridge(float base, float amp, float freq, float phase, float height) {
  // Filled region under a wavy line (y grows downward).
  return [=](float x, float y) {
    // The two weights add up to 1, which keeps the line within amp of base.
    const float line = base - amp * (0.6f * std::sin(x * freq + phase) +
                                     0.4f * std::sin(x * freq * 2.3f + phase * 1.7f));
    // The larger value intersects "below the line" with "above height", so height is the y of the
    // bottom edge, not an extent. The first term is a vertical distance, close to the true one
    // only while the slope is gentle.
    return std::max(line - y, y - height);
  };
}

struct PictureDef {
  const char* name;
  std::function<void(ArtCanvas&)> draw;
};

std::vector<PictureDef> Pictures() {
  using namespace Shape;
  const float W = MixLayout::kPictureWidth, H = MixLayout::kPictureHeight;
  std::vector<PictureDef> p;
  p.push_back({"sunset", [=](ArtCanvas& c) {
                 // The backdrop extends one pixel beyond the canvas so that its softened edge
                 // falls outside and the border pixels are fully covered.
                 c.Draw(RoundRect(-1, -1, W + 1, H + 1, 0),
                        Fill::Vertical(0, H * 0.62f, Hex(0x2B1650), Hex(0xFF9A3C)));
                 c.Glow(Circle(W * 0.62f, H * 0.6f, 20), Hex(0xFFE08A, 0.8f), 40);
                 c.Draw(Circle(W * 0.62f, H * 0.6f, 20),
                        Fill::Vertical(H * 0.5f, H * 0.7f, Hex(0xFFF6C8), Hex(0xFFB347)));
                 // This ridge's base is at the sun's centre, so painting it after the sun makes
                 // the sun look half set.
                 c.Draw(Ridge(H * 0.6f, 14, 0.035f, 1.0f, H + 2), Hex(0x5A2A5E));
                 c.Draw(Ridge(H * 0.7f, 10, 0.05f, 3.0f, H + 2), Hex(0x3B1A45));
                 c.Draw(RoundRect(-1, H * 0.8f, W + 1, H + 1, 0),
                        Fill::Vertical(H * 0.8f, H, Hex(0x402050), Hex(0x1A0C26)));
                 // Nine stripes of reflected light narrow from a half width of 18 to 2 and fade
                 // from 0.7 to 0.14 as they come nearer.
                 for (int i = 0; i < 9; ++i)
                   c.Draw(RoundRect(W * 0.62f - 18 + i * 2.0f, H * 0.82f + i * 3.2f,
                                    W * 0.62f + 18 - i * 2.0f, H * 0.82f + i * 3.2f + 1.4f, 0.7f),
                          Hex(0xFFC870, 0.7f - i * 0.07f));
               }});
  p.push_back({"night", [=](ArtCanvas& c) {
                 c.Draw(RoundRect(-1, -1, W + 1, H + 1, 0),
                        Fill::Vertical(0, H, Hex(0x060A24), Hex(0x1E3A6E)));
                 for (int y = 0; y < H * 0.75f; ++y)
                   for (int x = 0; x < W; ++x) {
                     const float n = Noise(x, y, 7);
                     // The brighter threshold must be tested first, since those values pass the
                     // second test too. About 0.35 percent of the pixels become bright stars and
                     // 0.65 percent faint ones.
                     if (n > 0.9965f)
                       c.Blend(x, y, Rgba{1, 1, 0.9f, 1});
                     else if (n > 0.99f)
                       c.Blend(x, y, Rgba{0.8f, 0.85f, 1, 0.5f});
                   }
                 c.Glow(Circle(W * 0.25f, H * 0.28f, 16), Hex(0xCFE0FF, 0.35f), 24);
                 // The cut-out circle sits up and to the right, leaving a crescent open on that
                 // side.
                 c.Draw(Subtract(Circle(W * 0.25f, H * 0.28f, 16),
                                 Circle(W * 0.25f + 8, H * 0.28f - 5, 14)),
                        Hex(0xFFF8DC));
                 c.Draw(Ridge(H * 0.82f, 10, 0.03f, 0.5f, H + 2), Hex(0x0C1A33));
                 c.Draw(Ridge(H * 0.9f, 6, 0.06f, 2.0f, H + 2), Hex(0x050B18));
               }});
  p.push_back({"sea", [=](ArtCanvas& c) {
                 c.Draw(RoundRect(-1, -1, W + 1, H * 0.45f, 0),
                        Fill::Vertical(0, H * 0.45f, Hex(0x7EC8F0), Hex(0xDDF3FF)));
                 c.Draw(Circle(W * 0.8f, H * 0.16f, 11), Hex(0xFFF4B8));
                 // Each wave fills everything down to the bottom, so the next one must be painted
                 // over it, leaving bands about 8.5 pixels high that darken toward the viewer.
                 for (int i = 0; i < 12; ++i) {
                   const float base = H * 0.45f + i * 8.5f;
                   c.Draw(Ridge(base, 2.5f, 0.09f + i * 0.01f, i * 1.3f, H + 2),
                          Mix(Hex(0x3A9AD0), Hex(0x0B3A66), i / 11.0f));
                 }
                 // The boat uses fixed pixel positions, unlike the sky and waves, so it does not
                 // follow a change of the picture size.
                 c.Draw(Polygon({150, 70, 150, 38, 172, 70}), Hex(0xFFFFFF));
                 c.Draw(Polygon({147, 70, 147, 44, 132, 70}), Hex(0xF2E6D0));
                 c.Draw(Polygon({128, 72, 178, 72, 170, 80, 136, 80}), Hex(0x8A3B22));
               }});
  p.push_back({"rings", [=](ArtCanvas& c) {
                 c.Draw(RoundRect(-1, -1, W + 1, H + 1, 0),
                        Fill::Radial(W / 2, H / 2, W * 0.7f, Hex(0x3A1060), Hex(0x08021A)));
                 for (int i = 9; i >= 1; --i)
                   c.Draw(Ring(Circle(W / 2, H / 2, i * 11.0f), 3.0f),
                          Alpha(Hue(0.8f + i * 0.04f, 0.6f), 0.5f + i * 0.03f), 2.0f);
                 c.Glow(Circle(W / 2, H / 2, 6), Hex(0xFFE0FF, 0.9f), 18);
               }});
  return p;
}

}  // namespace

Status DemoArt::WriteStamps(const std::string& dirName) {
  const std::vector<StampDef> defs = Stamps();
  for (size_t i = 0; i < defs.size(); ++i) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "%02zu-%s", i, defs[i].name);
    const fs::path dir = fs::path(dirName) / "stamps" / folder;
    std::error_code ec;
    // A folder that already exists is not an error, so the art can be written again over an
    // earlier run.
    fs::create_directories(dir, ec);
    if (ec) return Fail(dir.string() + ": " + ec.message());
    for (int f = 0; f < kFrames; ++f) {
      ArtCanvas c(defs[i].width, defs[i].height);
      // Dividing by kFrames - 1 makes the last frame land exactly on t = 1; this needs at least
      // two frames.
      defs[i].draw(c, f / static_cast<float>(kFrames - 1), f);
      char name[32];
      std::snprintf(name, sizeof name, "frame-%02d.png", f);
      TB_TRY(ImageFile::SavePng(c.ToSurface(false), (dir / name).string(), false, kArtFile));
    }
  }
  return Ok();
}

Status DemoArt::WritePictures(const std::string& dirName) {
  const std::vector<PictureDef> defs = Pictures();
  const fs::path dir = fs::path(dirName) / "pictures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Fail(dir.string() + ": " + ec.message());
  for (size_t i = 0; i < defs.size(); ++i) {
    // Starts from opaque black, where stamps start transparent, because a picture has to cover its
    // whole area.
    ArtCanvas c(MixLayout::kPictureWidth, MixLayout::kPictureHeight, Hex(0));
    defs[i].draw(c);
    const std::string name = std::to_string(i) + "-" + defs[i].name + ".png";
    TB_TRY(ImageFile::SavePng(c.ToSurface(true), (dir / name).string(), true, kArtFile));
  }
  return Ok();
}
