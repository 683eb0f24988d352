// CPlayerButton: a skinned button of the main window: four pictures from the
// skin's working files, lit while the pointer is over it, held pressed by the
// program (Latch), and reporting its clicks to the main window by name.
// Thread contract: user-interface thread only.
#pragma once

#include <string>

#include "platform/window/BitmapButton.h"

class CPlayerButton : public BitmapButton {
 public:
  CPlayerButton() = default;

  // Loads prefix + "U.bmp", "D.bmp", "F.bmp", "X.bmp", deleting each file;
  // false when there is no normal picture.
  bool LoadSkinBitmaps(Window* parent, const std::string& prefix);
  void FreeSkinBitmaps();
  void Latch();
  void Unlatch();

  std::string name;
  int commandId = 0;
  bool latched = false;
  bool hover = false;
};
