#include "player/shell/CPlayerButton.h"

bool CPlayerButton::LoadSkinBitmaps(Window*, const std::string&) {
  return false;
}
void CPlayerButton::FreeSkinBitmaps() {
  FreeBitmaps();
}
void CPlayerButton::Latch() {
  latched = true;
  Invalidate();
}
void CPlayerButton::Unlatch() {
  latched = false;
  Invalidate();
}
