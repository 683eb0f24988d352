/*
 * Turns the state bits of a paint into one of four pictures and copies it to the canvas, with or
 * without a key colour.
 */
#include "platform/window/BitmapButton.h"

void BitmapButton::FreeBitmaps() {
  for (Surface& s : bitmaps_) s = Surface();
  Invalidate();
}

void BitmapButton::SizeToContent() {
  if (HasBitmap(kNormal)) SetSize(bitmaps_[kNormal].width(), bitmaps_[kNormal].height());
}

void BitmapButton::DrawPicture(DrawItemInfo& info, const Surface& picture) const {
  // Reached with an empty picture when even the normal slot is unset; the button then draws
  // nothing.
  if (picture.empty()) return;
  if (hasKey_) {
    info.canvas.BlitKeyed(picture, info.rect.left, info.rect.top, info.rect.Width(),
                          info.rect.Height(), keyColour_);
    return;
  }
  info.canvas.Blit(picture, info.rect.left, info.rect.top, 0, 0, info.rect.Width(),
                   info.rect.Height());
}

void BitmapButton::DrawItem(DrawItemInfo& info) {
  const Surface* pick = &bitmaps_[kNormal];
  // The order is the priority: a disabled button that still has the focus shows its focus picture,
  // if set.
  if ((info.state & kItemSelected) && HasBitmap(kPressed))
    pick = &bitmaps_[kPressed];
  else if ((info.state & kItemFocus) && HasBitmap(kFocus))
    pick = &bitmaps_[kFocus];
  else if ((info.state & kItemDisabled) && HasBitmap(kDisabled))
    pick = &bitmaps_[kDisabled];
  DrawPicture(info, *pick);
}
