// COptions: the options pop-up that opens just above the OPT button: "Stay On
// Top" (live: a click changes the main window at once) and "Download...",
// which opens the product's download page once the web-link warning is
// accepted. Done or Enter ends it with kIdOk, Esc with kIdCancel.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/window/Button.h"
#include "platform/window/CheckBox.h"
#include "platform/window/Dialog.h"

class COptions : public Dialog {
 public:
  static constexpr int kTemplateId = 151;
  static constexpr int kTemplateWidth = 88;  // dialog units
  static constexpr int kTemplateHeight = 71;
  // The window's name for the desktop; the pop-up has no caption to show it.
  static constexpr char kWindowText[] = "Options";
  static constexpr int kIdStayOnTop = 1030;
  static constexpr int kIdDownload = 5;
  static constexpr int kIdDone = 1;  // kIdOk
  // Pixels between the pop-up's bottom and the anchor's top.
  static constexpr int kAnchorGap = 2;

  COptions();

  // Where a pop-up of w x h goes for the anchor on a screen of that size:
  // just above the anchor, left-aligned with it, kept on the screen.
  static Rect PlaceAbove(const Rect& anchor, int w, int h, Point screen);

  CheckBox stayOnTopBox;
  Button downloadButton;
  Button doneButton;
  bool stayOnTop = false;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, Window* control) override;
  void OnOK() override;

 private:
  void Download();
};
