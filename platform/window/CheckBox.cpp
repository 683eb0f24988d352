/*
 * Flips the check on a click before the base button's click handling runs, so code reached from
 * there reads the new state, and paints box, tick and label from that state.
 */
#include "platform/window/CheckBox.h"

void CheckBox::Click() {
  if (tabStop()) SetFocus();
  SetCheck(!checked_);
  Button::Click();
}

void CheckBox::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  const uint32_t face = Canvas::FaceColour();
  canvas.FillRect(r, face);
  const int top = (r.Height() - kBoxSide) / 2;
  const Rect box{0, top, kBoxSide, top + kBoxSide};
  canvas.FillRect(box, enabled() ? 0x00FFFFFFu : face);
  canvas.Draw3dRect(box, Canvas::Darker(face), Canvas::Lighter(face));
  const uint32_t ink = enabled() ? Canvas::TextColour() : Canvas::Darker(face);
  if (checked_) {
    // A tick: down-right stroke then up-right stroke, three pixels thick.
    for (int i = 0; i < 7; ++i) {
      const int x = 3 + i;
      // With i = 0 the stroke starts at top + 6, turns at i = 2 on top + 8, and ends at i = 6 on
      // top + 4.
      const int y = i < 2 ? top + 6 + i : top + 8 - (i - 2);
      canvas.VLine(x, y, y + 3, ink);
    }
  }
  Rect text{kBoxSide + 4, 0, r.right, r.bottom};
  canvas.DrawText(this->text(), text, TextAlign::Left, ink);
  if (HasFocus()) canvas.FrameRect(Rect{text.left - 1, 0, r.right, r.bottom}, Canvas::Darker(face));
}
