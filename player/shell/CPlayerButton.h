// CPlayerButton: a skinned button of the main window (and the equalizer
// dialog's EXIT and RESET). Four pictures from the skin's working files, lit
// while the pointer is over it (it holds the mouse capture meanwhile), held in
// the pressed look by the program (Latch), and reporting a click to the main
// window by its name before its own release processing runs.
// Thread contract: user-interface thread only.
#pragma once

#include <array>
#include <string>

#include "platform/window/BitmapButton.h"

class CPlayerButton : public BitmapButton {
 public:
  // Working file suffixes, in the order they are loaded, and their slots.
  static constexpr std::array<const char*, 4> kFileSuffixes = {"U.bmp", "D.bmp", "F.bmp", "X.bmp"};
  static constexpr std::array<Slot, 4> kSuffixSlots = {kNormal, kPressed, kFocus, kDisabled};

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

  std::string name;
  int commandId = 0;
  bool latched = false;
  bool hover = false;

 private:
  // Tells the main window the button's name (the way every click reaches it).
  void ReportClick();
};
