// BitmapButton: an owner-drawn button with four pictures (normal, pressed,
// focused, disabled). It draws the pressed picture while selected, the focus
// picture while it has the focus, the disabled one while disabled, else the
// normal one; a missing picture falls back to the normal one.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/Surface.h"
#include "platform/window/Button.h"

class BitmapButton : public Button {
 public:
  enum Slot { kNormal = 0, kPressed = 1, kFocus = 2, kDisabled = 3, kSlotCount = 4 };

  BitmapButton() : Button(Kind::OwnerDraw) {}

  void SetBitmap(Slot slot, Surface picture) {
    bitmaps_[slot] = std::move(picture);
    Invalidate();
  }
  const Surface& bitmap(Slot slot) const { return bitmaps_[slot]; }
  bool HasBitmap(Slot slot) const { return !bitmaps_[slot].empty(); }
  void FreeBitmaps();
  // Resizes the button to its normal picture without moving it.
  void SizeToContent();

  void DrawItem(DrawItemInfo& info) override;
  // Copies the picture's top-left part, as large as the item rectangle;
  // pixels of the key colour, when one is set, are left out, so what is
  // behind the button (its parent's face, a picture under it) shows there.
  void DrawPicture(DrawItemInfo& info, const Surface& picture) const;
  void SetKeyColour(uint32_t key) {
    keyColour_ = key;
    hasKey_ = true;
  }

 private:
  Surface bitmaps_[kSlotCount];
  uint32_t keyColour_ = 0;
  bool hasKey_ = false;
};
