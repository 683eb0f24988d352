// EditBox: a one-line text field. Typed text (OnChar) goes in at the caret;
// Left, Right, Home and End move the caret, Backspace and Delete remove a
// character. Enter, Esc and Tab stay with the dialog. It keeps its letters
// from the dialog's mnemonics while it has the focus. UTF-8 text; the caret
// moves by whole characters.
// Thread contract: user-interface thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/window/Window.h"

class EditBox : public Window {
 public:
  // Replaces the text and puts the caret at its end.
  void SetEditText(std::string_view text);
  size_t caret() const { return caret_; }

  bool WantsKey(const KeyEvent& key) const override;
  bool OnKeyDown(const KeyEvent& key) override;
  void OnChar(std::string_view text) override;
  void OnLButtonDown(Point p, unsigned keys) override;

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  size_t caret_ = 0;  // a byte offset at a character boundary
};
