// StaticText: a static control: one line of text (left or centred), or an
// etched frame. Statics pass mouse input through to their parent.
// Thread contract: user-interface thread only.
#pragma once

#include "platform/window/Window.h"

class StaticText : public Window {
 public:
  enum class Kind { Left, Centre, EtchedFrame };
  explicit StaticText(Kind kind = Kind::Left) : kind_(kind) {}
  Kind kind() const { return kind_; }
  bool TakesMouse() const override { return false; }

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  Kind kind_;
};
