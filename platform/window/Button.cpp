/*
 * Turns mouse and key input into a command message for the parent, and paints the button. A press
 * starts tracking and takes the capture, moves update pressed_, and a release or a lost capture
 * ends it. Painting reads pressed_, so its changes are followed by Invalidate.
 */
#include "platform/window/Button.h"

#include "platform/window/WindowSystem.h"

void Button::Click() {
  // Without a parent the click is dropped. The id is cut to 16 bits: 65537 would arrive as 1.
  if (Window* p = parent())
    p->Send(kMsgCommand, MakeWParam(static_cast<uint16_t>(id()), kNotifyClicked), handle());
}

void Button::OnLButtonDown(Point p, unsigned keys) {
  (void)keys;
  if (!enabled()) return;
  if (tabStop()) SetFocus();
  tracking_ = true;
  // With the mouse captured a press may land outside.
  pressed_ = ClientRect().Contains(p.x, p.y);
  SetCapture();
  Invalidate();
}

void Button::OnMouseMove(Point p, unsigned keys) {
  (void)keys;
  if (!tracking_) return;
  const bool inside = ClientRect().Contains(p.x, p.y);
  // Repaints only on crossing the edge; dragging back in presses the button again.
  if (inside != pressed_) {
    pressed_ = inside;
    Invalidate();
  }
}

void Button::OnLButtonUp(Point p, unsigned keys) {
  (void)keys;
  if (!tracking_) return;
  tracking_ = false;
  const bool click = pressed_ && ClientRect().Contains(p.x, p.y);
  pressed_ = false;
  // tracking_ is already false, so an OnCaptureChanged arriving during the release returns at
  // once.
  if (GetCapture() == this) ReleaseCapture();
  Invalidate();
  // Sent last: a handler run from here finds the press over, and no member is touched afterwards.
  if (click) Click();
}

void Button::OnCaptureChanged() {
  if (!tracking_) return;
  tracking_ = false;
  pressed_ = false;
  Invalidate();
}

bool Button::WantsKey(const KeyEvent& key) const {
  // A focused standard push button answers Enter itself; an owner-drawn one
  // leaves Enter to the dialog (its OK command).
  return key.key == Key::Space || (key.key == Key::Enter && kind_ == Kind::Push);
}

bool Button::OnKeyDown(const KeyEvent& key) {
  if (!WantsKey(key) || !enabled()) return false;
  Click();
  return true;
}

unsigned Button::ItemState() const {
  unsigned state = 0;
  if (pressed_) state |= kItemSelected;
  if (!enabled()) state |= kItemDisabled;
  if (HasFocus()) state |= kItemFocus;
  if (HasFocus() && WindowSystem::Get().focusCues()) state |= kItemFocusCue;
  return state;
}

void Button::OnPaint(Canvas& canvas) {
  const Rect r = ClientRect();
  if (kind_ == Kind::OwnerDraw) {
    DrawItemInfo info{canvas, r, ItemState(), id(), this};
    // The parent gets the first say in owner drawing; DrawItem is called directly only without
    // one.
    if (Window* p = parent())
      p->OnDrawItem(info);
    else
      DrawItem(info);
    return;
  }
  const uint32_t face = Canvas::FaceColour();
  canvas.FillRect(r, face);
  if (pressed_)
    canvas.Draw3dRect(r, Canvas::Darker(face), Canvas::Lighter(face));
  else
    canvas.Draw3dRect(r, Canvas::Lighter(face), Canvas::Darker(face));
  Rect text = r;
  if (pressed_) {
    text.left += 1;
    text.top += 1;
  }
  const uint32_t ink = enabled() ? Canvas::TextColour() : Canvas::Darker(face);
  canvas.DrawText(this->text(), text, TextAlign::Centre, ink);
  if (HasFocus())
    canvas.FrameRect(Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, Canvas::Darker(face));
}
