#include "player/shell/CDtPlayerDlg.h"

#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CPlayerButton.h"

CDtPlayerDlg::CDtPlayerDlg()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, kWindowText, 0}) {}

CDtPlayerDlg::~CDtPlayerDlg() = default;

void CDtPlayerDlg::ApplySkin() {}
void CDtPlayerDlg::SetTopmost(bool flag) {
  alwaysOnTop = flag;
  Window::SetTopmost(flag);
}
CPlayerButton* CDtPlayerDlg::FindButton(const std::string&) const {
  return nullptr;
}
void CDtPlayerDlg::OpenWebLink() {}
void CDtPlayerDlg::OnPlayerButton(const std::string& name) {
  if (name == "EXIT") EndDialog(0);
}
void CDtPlayerDlg::StopMix() {}
void CDtPlayerDlg::SetSongEnded(bool ended) {
  theApp.songEnded = ended;
}
void CDtPlayerDlg::SetVolumeLive(bool live) {
  theApp.volumeLive = live;
}
int CDtPlayerDlg::LastVisual() const {
  return theApp.lastVisual;
}
bool CDtPlayerDlg::OnCreate() {
  return true;
}
bool CDtPlayerDlg::OnInitDialog() {
  return true;
}
void CDtPlayerDlg::OnDestroy() {}
bool CDtPlayerDlg::OnEraseBkgnd(Canvas& canvas) {
  return Dialog::OnEraseBkgnd(canvas);
}
HitTest CDtPlayerDlg::OnNcHitTest(Point) {
  return HitTest::Caption;
}
void CDtPlayerDlg::OnLButtonUp(Point, unsigned) {}
void CDtPlayerDlg::OnTimer(uint32_t) {}
void CDtPlayerDlg::OnHScroll(int, int, Window*) {}
void CDtPlayerDlg::OnVScroll(int, int, Window*) {}
LResult CDtPlayerDlg::WindowProc(const Message& message) {
  return Dialog::WindowProc(message);
}
