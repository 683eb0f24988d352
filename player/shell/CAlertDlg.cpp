#include "player/shell/CAlertDlg.h"

#include "platform/BmpFile.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/skin/RegionFromBitmap.h"

namespace {

// Template 227's controls, in dialog units: left, top, width, height.
constexpr int kPictureX = 4, kPictureY = 4, kPictureW = 355, kPictureH = 170;
// Both buttons lie over the picture: accept spans 272 to 292 across, leaving 8 units before
// decline.
constexpr int kAcceptX = 272, kDeclineX = 300, kButtonY = 132, kButtonSide = 20;

Surface LoadPicture(const std::string& path) {
  Result<Surface> read = ReadBmpFile(path);
  return read ? read.take() : Surface();
}

}  // namespace

CAlertDlg::CAlertDlg()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, kWindowText,
                            kStyleBorder | kStyleToolWindow}) {}

bool CAlertDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  const std::string folder = theApp.ResourceFolder();
  picture.CreateChild(this, kIdPicture, UnitsToPixels(kPictureX, kPictureY, kPictureW, kPictureH),
                      "", kStyleVisible | kStyleTabStop);
  picture.SetPicture(LoadPicture(folder + kPictureName + ".bmp"));
  accept.CreateChild(this, kIdAccept, UnitsToPixels(kAcceptX, kButtonY, kButtonSide, kButtonSide),
                     kAcceptCaption, kStyleVisible);
  decline.CreateChild(this, kIdDecline,
                      UnitsToPixels(kDeclineX, kButtonY, kButtonSide, kButtonSide), kDeclineCaption,
                      kStyleVisible);
  AutoLoad(accept, folder);
  AutoLoad(decline, folder);
  picture.SetFocus();
  // Over the player, whichever window opened it (the options pop-up too):
  // the warning is about the player's link.
  if (theApp.mainDlg && theApp.mainDlg->created()) CenterOver(theApp.mainDlg);
  // The focus is placed.
  return false;
}

void CAlertDlg::AutoLoad(BitmapButton& button, const std::string& folder) {
  for (int slot = 0; slot < BitmapButton::kSlotCount; ++slot) {
    const std::string path =
        folder + button.text() + kPictureSuffixes[static_cast<size_t>(slot)] + ".bmp";
    button.SetBitmap(static_cast<BitmapButton::Slot>(slot), LoadPicture(path));
  }
  // The round pictures' corners are the key colour: the dialog's face shows there.
  button.SetKeyColour(kSkinTransparentKey);
  button.SizeToContent();
}
