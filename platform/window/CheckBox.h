// CheckBox: an automatic check box: a click (or Space, or its mnemonic)
// toggles it and sends kMsgCommand (id, kNotifyClicked) to the parent.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/window/Button.h"

class CheckBox : public Button {
 public:
  static constexpr int kBoxSide = 13;

  CheckBox() : Button(Kind::Push) {}
  bool checked() const { return checked_; }
  void SetCheck(bool on) {
    checked_ = on;
    Invalidate();
  }
  void Click() override;
  bool WantsKey(const KeyEvent& key) const override { return key.key == Key::Space; }

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  bool checked_ = false;
};
