/*
 * Draws fills, frames, focus dots, surface copies and text into a target surface, within a clip
 * region. Callers pass client coordinates; each drawing path adds the origin to reach target
 * pixels, then limits itself to the clip. Lines and frames are built from FillRect, while the
 * copies, the focus dots and text do their own clipping. Text has its mnemonic markers removed, is
 * rendered by the dialog font as a coverage mask and is blended in pixel by pixel.
 */
#include "platform/window/Canvas.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/DialogColours.h"
#include "platform/window/Font.h"

Canvas::Canvas(Surface& target, Point origin, Region clip)
    : target_(target), origin_(origin), clip_(std::move(clip)) {
  // Limiting the clip to the target's bounds here is what lets the drawing methods write through
  // raw row pointers without further range checks.
  clip_.Intersect(Rect{0, 0, target.width(), target.height()});
}

void Canvas::IntersectClip(const Region& clientRegion) {
  // The region is shifted on a copy, since the clip is held in target pixels. The clip only
  // shrinks, so a wider area needs a new Canvas.
  Region r = clientRegion;
  r.Offset(origin_.x, origin_.y);
  clip_.Intersect(r);
}

void Canvas::FillRect(const Rect& r, uint32_t colour) {
  const Rect t{r.left + origin_.x, r.top + origin_.y, r.right + origin_.x, r.bottom + origin_.y};
  for (const Rect& c : clip_.Rects()) {
    const int l = std::max(t.left, c.left), rr = std::min(t.right, c.right);
    const int top = std::max(t.top, c.top), b = std::min(t.bottom, c.bottom);
    // A reversed range passed to std::fill would run past the row, so rectangles that miss each
    // other must be skipped.
    if (l >= rr || top >= b) continue;
    for (int y = top; y < b; ++y)
      std::fill(target_.RowFromTop(y) + l, target_.RowFromTop(y) + rr, colour);
  }
}

void Canvas::InvertPixel(int x, int y) {
  const int tx = x + origin_.x, ty = y + origin_.y;
  if (!clip_.Contains(tx, ty)) return;
  uint32_t& p = target_.RowFromTop(ty)[tx];
  // Flips the three colour bytes and keeps the top byte, so inverting the same pixel twice
  // restores it.
  p = (p & 0xFF000000u) | (~p & 0x00FFFFFFu);
}

void Canvas::DrawFocusRect(const Rect& r, int corner) {
  if (r.Empty()) return;
  // The dots keep one phase around the outline, as the system's do.
  for (int x = r.left + corner; x < r.right - corner; ++x) {
    if (((x + r.top) & 1) == 0) InvertPixel(x, r.top);
    // In a rectangle one pixel high the bottom row is the top row, and a second inversion would
    // erase the dots.
    if (((x + r.bottom - 1) & 1) == 0 && r.bottom - 1 > r.top) InvertPixel(x, r.bottom - 1);
  }
  // The sides start at least one row in, because with corner 0 the horizontal edges already hold
  // the corner pixels. A 4-pixel-high rectangle at top 0 gets side dots only from rows 1 and 2.
  for (int y = r.top + std::max(corner, 1); y < r.bottom - std::max(corner, 1); ++y) {
    if (((r.left + y) & 1) == 0) InvertPixel(r.left, y);
    if (((r.right - 1 + y) & 1) == 0 && r.right - 1 > r.left) InvertPixel(r.right - 1, y);
  }
}

void Canvas::BlitKeyed(const Surface& src, int x, int y, int w, int h, uint32_t key) {
  w = std::min(w, src.width());
  h = std::min(h, src.height());
  for (int row = 0; row < h; ++row) {
    const uint32_t* s = src.RowFromTop(row);
    for (int col = 0; col < w; ++col) {
      // The top byte is ignored in the comparison, but a copied pixel keeps its own.
      if ((s[col] & 0x00FFFFFFu) == (key & 0x00FFFFFFu)) continue;
      const int tx = x + col + origin_.x, ty = y + row + origin_.y;
      if (clip_.Contains(tx, ty)) target_.RowFromTop(ty)[tx] = s[col];
    }
  }
}

void Canvas::HLine(int x0, int x1, int y, uint32_t colour) {
  // The end coordinate is exclusive: x0 = 2 and x1 = 5 paint pixels 2, 3 and 4.
  FillRect(Rect{x0, y, x1, y + 1}, colour);
}
void Canvas::VLine(int x, int y0, int y1, uint32_t colour) {
  FillRect(Rect{x, y0, x + 1, y1}, colour);
}

void Canvas::FrameRect(const Rect& r, uint32_t colour) {
  Draw3dRect(r, colour, colour);
}

void Canvas::Draw3dRect(const Rect& r, uint32_t topLeft, uint32_t bottomRight) {
  if (r.Empty()) return;
  HLine(r.left, r.right, r.top, topLeft);
  VLine(r.left, r.top, r.bottom, topLeft);
  // Drawn after the top and left edges, so the top-right and bottom-left corner pixels take the
  // bottomRight colour.
  HLine(r.left, r.right, r.bottom - 1, bottomRight);
  VLine(r.right - 1, r.top, r.bottom, bottomRight);
}

void Canvas::DrawEtchedFrame(const Rect& r, uint32_t face) {
  // A groove: dark line with a light line just inside-below it.
  Draw3dRect(Rect{r.left, r.top, r.right - 1, r.bottom - 1}, Darker(face), Darker(face));
  // Must come second: where the two frames cross, the light line has to cover the dark one.
  Draw3dRect(Rect{r.left + 1, r.top + 1, r.right, r.bottom}, Lighter(face), Lighter(face));
}

void Canvas::Blit(const Surface& src, int x, int y, int srcX, int srcY, int w, int h) {
  // Keep the source rectangle inside the source.
  if (srcX < 0) {
    // The destination moves by the part cut off, so the remaining pixels stay in place. With srcX
    // = -3, x = 5 and w = 10, the copy becomes srcX = 0, x = 8 and w = 7.
    x -= srcX;
    w += srcX;
    srcX = 0;
  }
  if (srcY < 0) {
    y -= srcY;
    h += srcY;
    srcY = 0;
  }
  w = std::min(w, src.width() - srcX);
  h = std::min(h, src.height() - srcY);
  if (w <= 0 || h <= 0) return;
  const int tx = x + origin_.x, ty = y + origin_.y;
  for (const Rect& c : clip_.Rects()) {
    const int l = std::max(tx, c.left), r = std::min(tx + w, c.right);
    const int top = std::max(ty, c.top), b = std::min(ty + h, c.bottom);
    if (l >= r || top >= b) continue;
    for (int row = top; row < b; ++row) {
      // Skips the source columns that the clip cuts off: with tx = 10, l = 14 and srcX = 2,
      // reading starts at source column 6.
      const uint32_t* s = src.RowFromTop(srcY + row - ty) + srcX + (l - tx);
      std::copy(s, s + (r - l), target_.RowFromTop(row) + l);
    }
  }
}

namespace {
// Ink 0 yields the old channel and 255 the new one; adding 127 rounds to nearest. Blending 200
// over 0 with ink 128 gives 25727 / 255 = 100. The result's top byte is zero.
uint32_t Mix(uint32_t dst, uint32_t colour, uint32_t ink) {
  auto ch = [&](int shift) {
    const uint32_t d = (dst >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
    return ((c * ink + d * (255 - ink) + 127) / 255) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}
}  // namespace

std::string_view::size_type MnemonicIndex(std::string_view text) {
  // Stopping one short of the end means a trailing '&' marks nothing. For "A&&B&C" the pair is
  // skipped and 5 is returned, an index into the raw text with its markers.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

char MnemonicOf(std::string_view text) {
  const auto i = MnemonicIndex(text);
  if (i == std::string_view::npos) return 0;
  // The cast to unsigned char is needed because tolower is undefined for negative char values, as
  // UTF-8 bytes can be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

void Canvas::DrawText(std::string_view text, const Rect& r, TextAlign align, uint32_t colour) {
  Font* font = Font::Dialog();
  if (!font || text.empty()) return;
  std::string plain;
  // Turns "Save && &Exit" into "Save & Exit": a pair leaves one '&', a single one is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&')
        ++i;
      else
        continue;
    }
    plain.push_back(text[i]);
  }
  const Surface& mask = font->Render(plain);
  if (mask.empty()) return;
  int x = r.left;
  // Text wider than the rectangle gets a negative offset, so it is cut on both sides.
  if (align == TextAlign::Centre) x = r.left + (r.Width() - mask.width()) / 2;
  const int y = r.top + (r.Height() - mask.height()) / 2;
  Region clip(
      Rect{r.left + origin_.x, r.top + origin_.y, r.right + origin_.x, r.bottom + origin_.y});
  clip.Intersect(clip_);
  const int tx = x + origin_.x, ty = y + origin_.y;
  for (const Rect& c : clip.Rects()) {
    const int l = std::max(tx, c.left), rr = std::min(tx + mask.width(), c.right);
    const int top = std::max(ty, c.top), b = std::min(ty + mask.height(), c.bottom);
    for (int row = top; row < b; ++row) {
      // The mask is read through Row because Font::Render filled it through Row, whereas the
      // target is addressed from its top.
      const uint32_t* m = mask.Row(row - ty);
      uint32_t* d = target_.RowFromTop(row);
      for (int col = l; col < rr; ++col) {
        const uint32_t ink = m[col - tx];
        if (ink) d[col] = Mix(d[col], colour, ink);
      }
    }
  }
}

uint32_t Canvas::FaceColour() {
  return FromColourRef(GetDialogColours().background);
}
uint32_t Canvas::TextColour() {
  return FromColourRef(GetDialogColours().text);
}

uint32_t Canvas::Lighter(uint32_t c) {
  // Goes halfway to white in each channel, so 192 becomes 223; Darker halves it to 96.
  auto ch = [&](int s) { return ((((c >> s) & 0xFF) + 255) / 2) << s; };
  return ch(16) | ch(8) | ch(0);
}

uint32_t Canvas::Darker(uint32_t c) {
  auto ch = [&](int s) { return (((c >> s) & 0xFF) / 2) << s; };
  return ch(16) | ch(8) | ch(0);
}
