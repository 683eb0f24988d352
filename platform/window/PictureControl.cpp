/*
 * Paints the picture unscaled over a face-coloured ground, then lays the optional sunken edge on
 * top.
 */
#include "platform/window/PictureControl.h"

void PictureControl::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  const uint32_t face = Canvas::FaceColour();
  canvas.FillRect(r, face);
  const int inset = sunken_ ? kEdge : 0;
  Region inside(Rect{inset, inset, r.right - inset, r.bottom - inset});
  {
    // The clip goes on a copy, so the edge drawn later is not cut to it.
    Canvas inner = canvas;
    inner.IntersectClip(inside);
    inner.Blit(picture_, inset, inset);
  }
  if (sunken_) {
    canvas.Draw3dRect(r, Canvas::Darker(face), Canvas::Lighter(face));
    canvas.Draw3dRect(Rect{1, 1, r.right - 1, r.bottom - 1}, Canvas::Darker(Canvas::Darker(face)),
                      face);
  }
}
