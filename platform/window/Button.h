// Button: a push button, drawn by the layer or owner-drawn. A press holds the
// mouse capture; releasing over the button clicks it, which sends kMsgCommand
// (id, kNotifyClicked) to the parent. Owner-drawn buttons ask their parent's
// OnDrawItem, whose default calls DrawItem here.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/window/Window.h"

class Button : public Window {
 public:
  enum class Kind { Push, OwnerDraw };
  explicit Button(Kind kind = Kind::Push) : kind_(kind) {}

  Kind kind() const { return kind_; }
  // The pressed look while the left button is held over it.
  bool pressed() const { return pressed_; }
  // Sends the click notification, as a release over the button does.
  virtual void Click();
  // Owner-drawn buttons draw here (the default draws nothing).
  virtual void DrawItem(DrawItemInfo& info) { (void)info; }

  // Default processing of the standard push button; overrides call it.
  void OnLButtonDown(Point p, unsigned keys) override;
  void OnLButtonUp(Point p, unsigned keys) override;
  void OnMouseMove(Point p, unsigned keys) override;
  void OnCaptureChanged() override;
  bool WantsKey(const KeyEvent& key) const override;
  bool OnKeyDown(const KeyEvent& key) override;
  bool Activate() override {
    Click();
    return true;
  }

 protected:
  void OnPaint(Canvas& canvas) override;
  unsigned ItemState() const;

 private:
  Kind kind_;
  bool tracking_ = false;
  bool pressed_ = false;
};
