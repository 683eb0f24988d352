// Canvas: drawing into a window's back buffer in the window's own client
// coordinates, limited to the window's clip region. Colours are 0x00RRGGBB.
// Thread contract: user-interface thread only (it draws into a top-level
// window's back buffer during painting).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "platform/window/Input.h"

enum class TextAlign { Left, Centre };

class Canvas {
 public:
  // `origin` is the client origin in target pixels; `clip` is in target pixels.
  Canvas(Surface& target, Point origin, Region clip);

  // A Windows colour value (red in the low byte) as 0x00RRGGBB.
  static constexpr uint32_t FromColourRef(uint32_t ref) {
    return ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
  }

  // Narrows the clip to a region given in client coordinates.
  void IntersectClip(const Region& clientRegion);
  Point origin() const { return origin_; }
  Surface& target() { return target_; }

  void FillRect(const Rect& r, uint32_t colour);
  void FrameRect(const Rect& r, uint32_t colour);
  // Raised (light top-left) or sunken (dark top-left) one-pixel edge.
  void Draw3dRect(const Rect& r, uint32_t topLeft, uint32_t bottomRight);
  void DrawEtchedFrame(const Rect& r, uint32_t face);
  // The keyboard focus outline: every other pixel along the rectangle's edge
  // inverted, so it shows on any picture; `corner` pixels are left off at
  // each corner, for outlines inside rounded shapes.
  void DrawFocusRect(const Rect& r, int corner = 0);
  void HLine(int x0, int x1, int y, uint32_t colour);
  void VLine(int x, int y0, int y1, uint32_t colour);
  // Copies the source's top-left-based area (srcX, srcY, w x h) to (x, y);
  // the source's row order is honoured.
  void Blit(const Surface& src, int x, int y, int srcX, int srcY, int w, int h);
  void Blit(const Surface& src, int x, int y) { Blit(src, x, y, 0, 0, src.width(), src.height()); }
  // The source's top-left w x h part, leaving out its pixels of colour `key`.
  void BlitKeyed(const Surface& src, int x, int y, int w, int h, uint32_t key);
  // Draws one line of text; '&' marks the mnemonic ("&&" is a plain '&').
  void DrawText(std::string_view text, const Rect& r, TextAlign align, uint32_t colour);

  // Colours of the dialog face and edges derived from the dialog colours.
  static uint32_t FaceColour();
  static uint32_t TextColour();
  static uint32_t Lighter(uint32_t colour);
  static uint32_t Darker(uint32_t colour);

 private:
  void InvertPixel(int x, int y);

  Surface& target_;
  Point origin_;
  Region clip_;
};

// The text without mnemonic markers, and the mnemonic's letter (lower case) or 0.
std::string_view::size_type MnemonicIndex(std::string_view text);
char MnemonicOf(std::string_view text);
