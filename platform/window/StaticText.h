// StaticText: a static control: text (left or centred, wrapped at word
// boundaries into lines from the top), or an etched frame. Statics pass mouse
// input through to their parent.
// Thread contract: user-interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window/Window.h"

class StaticText : public Window {
 public:
  enum class Kind { Left, Centre, EtchedFrame };
  explicit StaticText(Kind kind = Kind::Left) : kind_(kind) {}
  Kind kind() const { return kind_; }
  bool TakesMouse() const override { return false; }
  // The lines the text breaks into at a width (words wrap; '\n' breaks).
  static std::vector<std::string> WrapLines(std::string_view text, int width);

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  Kind kind_;
};
