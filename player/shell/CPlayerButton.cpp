#include "player/shell/CPlayerButton.h"

#include <unistd.h>

#include "platform/BmpFile.h"

bool CPlayerButton::LoadSkinBitmaps(Window* parent, const std::string& prefix) {
  (void)parent;
  for (size_t i = 0; i < kFileSuffixes.size(); ++i) {
    const std::string path = prefix + kFileSuffixes[i];
    Result<Surface> picture = ReadBmpFile(path);
    if (picture) SetBitmap(kSuffixSlots[i], picture.take());
    // A picture file that cannot be deleted ends the load here, as the
    // framework's file error would; the slots read so far stay.
    if (unlink(path.c_str()) != 0) break;
  }
  if (!HasBitmap(kNormal)) return false;
  SizeToContent();
  return true;
}

void CPlayerButton::FreeSkinBitmaps() {
  FreeBitmaps();
}

void CPlayerButton::Latch() {
  latched = true;
  if (created()) Invalidate();
}

void CPlayerButton::Unlatch() {
  latched = false;
  if (created()) Invalidate();
}

const Surface* CPlayerButton::PictureFor(unsigned state) const {
  const Slot slot = [&] {
    if (latched) return kPressed;
    if ((state & kItemSelected) && HasBitmap(kPressed)) return kPressed;
    // The keyboard's focus lights the button as the pointer does.
    const bool lit = hover || (state & kItemFocusCue) != 0;
    if (lit && HasBitmap(kFocus)) return kFocus;
    if ((state & kItemDisabled) && HasBitmap(kDisabled)) return kDisabled;
    return kNormal;
  }();
  return HasBitmap(slot) ? &bitmap(slot) : nullptr;
}

void CPlayerButton::DrawItem(DrawItemInfo& info) {
  if (const Surface* picture = PictureFor(info.state)) DrawPicture(info, *picture);
  // And a dotted outline inside the cap, which tells the focus from a hover.
  if (info.state & kItemFocusCue) {
    const Rect& r = info.rect;
    const Rect inside{r.left + kFocusInset, r.top + kFocusInset, r.right - kFocusInset,
                      r.bottom - kFocusInset};
    if (inside.Width() > 2 * kFocusCorner && inside.Height() > 2 * kFocusCorner)
      info.canvas.DrawFocusRect(inside, kFocusCorner);
  }
}

void CPlayerButton::OnMouseMove(Point p, unsigned keys) {
  BitmapButton::OnMouseMove(p, keys);
  const bool leftDown = (keys & kMouseLeftDown) != 0;
  // A drag that began elsewhere does not light the button.
  if (leftDown && !hover) return;
  if (GetCapture() != this && GetActiveWindow() && (parent() || owner())) {
    hover = true;
    SetCapture();
    Invalidate();
    return;
  }
  Window* under = WindowFromPoint(ClientToScreen(p));
  if (!under || under == this) return;
  if (hover) {
    hover = false;
    Invalidate();
  }
  if (!leftDown) ReleaseCapture();
}

void CPlayerButton::OnLButtonUp(Point p, unsigned keys) {
  if (ClientRect().Contains(p.x, p.y)) {
    hover = false;
    Invalidate();
    ReportClick();
  }
  // The owner's window may have been rebuilt by the action; the standard
  // release processing still ends the press and sends the click.
  if (created()) BitmapButton::OnLButtonUp(p, keys);
}

bool CPlayerButton::Activate() {
  if (!enabled()) return false;
  ReportClick();
  if (created()) Click();
  return true;
}

bool CPlayerButton::OnKeyDown(const KeyEvent& key) {
  if (!WantsKey(key) || !enabled()) return false;
  return Activate();
}

void CPlayerButton::ReportClick() {
  if (onClick) onClick(name);
}

void CPlayerButton::OnCaptureChanged() {
  if (hover) {
    if (GetCapture() == this) ReleaseCapture();
    Invalidate();
  }
  BitmapButton::OnCaptureChanged();
}

void CPlayerButton::OnKillFocus() {
  BitmapButton::OnKillFocus();
  hover = false;
  Invalidate();
}
