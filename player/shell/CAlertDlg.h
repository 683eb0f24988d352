// CAlertDlg: the web-link warning: picture 226 (an online connection is about
// to be made) with an accept and a decline picture button. Every web page the
// player opens goes through it. Result kIdOk (accept) or kIdCancel (decline,
// Esc). The pictures come from the bundle's res folder.
// Thread contract: user-interface thread only.
#pragma once

#include <array>
#include <string>

#include "platform/window/BitmapButton.h"
#include "platform/window/Dialog.h"
#include "platform/window/PictureControl.h"

class CAlertDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 227;
  static constexpr int kTemplateWidth = 364;  // dialog units
  static constexpr int kTemplateHeight = 178;
  // The window's name for the desktop; the pop-up has no caption to show it.
  static constexpr char kWindowText[] = "Online Connection";
  static constexpr int kIdPicture = 1070;
  static constexpr int kIdAccept = 1;   // kIdOk
  static constexpr int kIdDecline = 2;  // kIdCancel
  static constexpr char kPictureName[] = "226";
  static constexpr char kAcceptCaption[] = "WEBYES";
  static constexpr char kDeclineCaption[] = "WEBNO";
  // The picture files of a bitmap button: caption + suffix + ".bmp", by slot.
  static constexpr std::array<const char*, BitmapButton::kSlotCount> kPictureSuffixes = {"U", "D",
                                                                                         "F", "X"};

  CAlertDlg();

  PictureControl picture{true};
  BitmapButton accept;
  BitmapButton decline;

 protected:
  bool OnInitDialog() override;

 private:
  // Loads the button's pictures named after its caption and sizes it to the
  // normal one; a picture that does not load leaves its slot empty.
  static void AutoLoad(BitmapButton& button, const std::string& folder);
};
