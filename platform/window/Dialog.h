// Dialog: a top-level window with the dialog behaviour: OnInitDialog after
// creation, a modal run (DoModal) that disables the windows below and runs a nested
// message loop until EndDialog, or a modeless life beside the main window
// (CreateModeless, ended by EndDialog or Destroy). Its size comes from a
// template in dialog units (x px = du * 6 / 4, y px = du * 13 / 8) or pixels.
// Commands kIdOk and kIdCancel (Enter, Esc, buttons with those ids, the close
// box) call OnOK and OnCancel, which end the dialog by default.
// Thread contract: user-interface thread only.
#pragma once

#include <string>

#include "platform/window/Window.h"

struct DialogTemplate {
  int width = 0;
  int height = 0;
  bool dialogUnits = true;
  std::string text;
  uint32_t style = 0;  // kStyleCaption, kStyleBorder, kStyleToolWindow, kStyleTopmost
};

class Dialog : public Window {
 public:
  explicit Dialog(DialogTemplate t) : template_(std::move(t)) {}

  // Runs the dialog and returns the EndDialog result (-1 if it could not be
  // created). Without an owner the active window owns it (a dialog opened
  // from another dialog's handler belongs to that one), else the innermost
  // modal dialog, else the program's main window. Every other window of ours
  // is disabled while it runs. The dialog starts centred over its owner;
  // OnInitDialog may place it elsewhere.
  int DoModal(Window* owner = nullptr);
  bool CreateModeless(Window* owner = nullptr);
  // Modal: ends the nested loop with the result. Modeless: destroys the window.
  void EndDialog(int result);
  bool modal() const { return modal_; }
  int result() const { return result_; }
  const DialogTemplate& dialogTemplate() const { return template_; }

  // Rectangles from dialog units, for placing controls.
  static Rect UnitsToPixels(int x, int y, int w, int h) {
    return Rect{DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(x + w),
                DialogUnitsToPixelsY(y + h)};
  }

 protected:
  // After OnCreate, before the dialog shows; true gives the focus to the first tab stop.
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }
  bool OnCommand(int id, int code, Window* control) override;
  void OnClose() override;

 private:
  bool Build(Window* owner);

  DialogTemplate template_;
  EventLoop loop_;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = 0;
};
