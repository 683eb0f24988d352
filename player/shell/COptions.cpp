/*
 * Lays out the pop-up's three controls, places it by theApp.optionsAnchor and passes the tick box
 * on through theApp.SetAlwaysOnTop. The anchor must be set before the dialog initialises. The box
 * starts from the main window's alwaysOnTop, and stayOnTop follows it on a click and again at OK.
 */
#include "player/shell/COptions.h"

#include "platform/Process.h"
#include "player/shell/CAlertDlg.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/PlayerStrings.h"

namespace {

// Template 151's controls, in dialog units: left, top, width, height.
constexpr int kControlX = 4, kControlW = 80;
constexpr int kCheckY = 6, kCheckH = 10;
constexpr int kDownloadY = 24, kDoneY = 44, kButtonH = 14;

}  // namespace

COptions::COptions()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, kWindowText,
                            kStyleBorder | kStyleToolWindow}) {}

Rect COptions::PlaceAbove(const Rect& anchor, int w, int h, Point screen) {
  // For a 100 x 60 pop-up and an anchor at (200, 300), top is 300 - 60 - 2 = 238 and bottom 298.
  // With the anchor's top at 30, top would be -32, so it becomes 0 and the pop-up covers the
  // anchor.
  Rect r{anchor.left, anchor.top - h - kAnchorGap, anchor.left + w, anchor.top - kAnchorGap};
  if (r.top < 0) {
    r.top = 0;
    r.bottom = h;
  }
  if (r.bottom > screen.y) {
    r.bottom = screen.y;
    r.top = screen.y - h;
  }
  if (anchor.left < 0) {
    r.left = 0;
    r.right = w;
  }
  // The right and bottom checks come after their opposites, so a pop-up larger than the screen
  // runs off at the left or top.
  if (r.right > screen.x) {
    r.right = screen.x;
    r.left = screen.x - w;
  }
  return r;
}

bool COptions::OnInitDialog() {
  Dialog::OnInitDialog();
  stayOnTopBox.CreateChild(this, kIdStayOnTop,
                           UnitsToPixels(kControlX, kCheckY, kControlW, kCheckH),
                           PlayerStrings::kStayOnTop, kStyleVisible | kStyleTabStop);
  downloadButton.CreateChild(this, kIdDownload,
                             UnitsToPixels(kControlX, kDownloadY, kControlW, kButtonH),
                             PlayerStrings::kDownload, kStyleVisible | kStyleTabStop);
  doneButton.CreateChild(this, kIdDone, UnitsToPixels(kControlX, kDoneY, kControlW, kButtonH),
                         PlayerStrings::kDone, kStyleVisible | kStyleTabStop);
  Move(PlaceAbove(theApp.optionsAnchor, width(), height(), CDtPlayerApp::ScreenSize()));
  Invalidate();
  stayOnTop = theApp.mainDlg && theApp.mainDlg->alwaysOnTop;
  stayOnTopBox.SetCheck(stayOnTop);
  return true;
}

bool COptions::OnCommand(int id, int code, Window* control) {
  if (id == kIdStayOnTop) {
    stayOnTop = stayOnTopBox.checked();
    theApp.SetAlwaysOnTop(stayOnTop);
    return true;
  }
  if (id == kIdDownload) {
    Download();
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void COptions::Download() {
  CAlertDlg alert;
  // Declining the warning leaves the options open; accepting it also closes them, with kIdOk.
  if (alert.DoModal(this) != kIdOk) return;
  // Whether the desktop could open it is not ours to report.
  Process::OpenUrl(PlayerStrings::kDownloadPage);
  OnOK();
}

void COptions::OnOK() {
  stayOnTop = stayOnTopBox.checked();
  EndDialog(kIdOk);
}
