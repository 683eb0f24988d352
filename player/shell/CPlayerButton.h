// CPlayerButton: a skinned button of the main window (and the equalizer
// dialog's EXIT and RESET). Four pictures from the skin's working files, lit
// while the pointer is over it (it holds the mouse capture meanwhile), held in
// the pressed look by the program (Latch), and reporting a click by its name,
// through the onClick its owner sets, before its own release processing runs.
// Once the user moves the keyboard focus (WindowSystem::focusCues), the
// focused button shows its hover picture with a dotted outline inside its cap.
// Thread contract: user-interface thread only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/window/BitmapButton.h"

class CPlayerButton : public BitmapButton {
 public:
  // Working file suffixes, in the order they are loaded, and their slots.
  static constexpr std::array<const char*, 4> kFileSuffixes = {"U.bmp", "D.bmp", "F.bmp", "X.bmp"};
  static constexpr std::array<Slot, 4> kSuffixSlots = {kNormal, kPressed, kFocus, kDisabled};
  // The focus outline: this far inside the button, its corners cut this
  // much, so it stays on a rounded cap.
  static constexpr int kFocusInset = 4;
  static constexpr int kFocusCorner = 3;

  CPlayerButton() = default;

  // Loads prefix + each suffix into its slot and deletes the file; false when
  // there is no normal picture afterwards. The parent is not used.
  bool LoadSkinBitmaps(Window* parent, const std::string& prefix);
  void FreeSkinBitmaps();
  void Latch();
  void Unlatch();

  // The picture DrawItem shows for an item state (kItem* bits); null for none.
  const Surface* PictureFor(unsigned state) const;

  void DrawItem(DrawItemInfo& info) override;
  void OnMouseMove(Point p, unsigned keys) override;
  void OnLButtonUp(Point p, unsigned keys) override;
  void OnCaptureChanged() override;
  void OnKillFocus() override;
  // The keyboard's click (mnemonic, Space) reports the name as a release over
  // the button does, then sends the standard click notification.
  bool Activate() override;
  bool OnKeyDown(const KeyEvent& key) override;

  // What a click does, set by the button's owner: called with `name` when the
  // left button is released over the button (or the keyboard clicks it),
  // before the standard release processing ends the press and notifies the
  // parent. Unset, a click only notifies the parent. It may rebuild the
  // owner's window; the button object itself must outlive the call.
  std::function<void(const std::string& name)> onClick;

  std::string name;
  int commandId = 0;
  bool latched = false;
  bool hover = false;

 private:
  // Runs onClick with the name (the way every click reaches the owner).
  void ReportClick();
};
