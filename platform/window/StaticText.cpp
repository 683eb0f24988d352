#include "platform/window/StaticText.h"

void StaticText::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  const uint32_t face = Canvas::FaceColour();
  if (kind_ == Kind::EtchedFrame) {
    canvas.DrawEtchedFrame(r, face);
    return;
  }
  canvas.FillRect(r, face);
  canvas.DrawText(text(), r, kind_ == Kind::Centre ? TextAlign::Centre : TextAlign::Left,
                  enabled() ? Canvas::TextColour() : Canvas::Darker(face));
}
