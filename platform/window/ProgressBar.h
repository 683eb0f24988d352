// ProgressBar: a bar that fills from the left in proportion to its position
// within a 16-bit range, drawn as blocks inside a sunken border.
// Thread contract: user-interface thread only.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

class ProgressBar : public Window {
 public:
  // The bar's colour (the system highlight colour).
  static constexpr uint32_t kBarColour = 0x00000080u;

  // Bounds travel as 16-bit values, as the bar's range message carries them.
  void SetRange(uint16_t low, uint16_t high) {
    low_ = low;
    high_ = high;
    Invalidate();
  }
  void SetPos(int pos) {
    pos_ = pos;
    Invalidate();
  }
  int pos() const { return pos_; }
  uint16_t low() const { return low_; }
  uint16_t high() const { return high_; }
  // Filled width in pixels inside the border.
  int FilledWidth() const;
  bool TakesMouse() const override { return false; }

 protected:
  void OnPaint(Canvas& canvas) override;

 private:
  uint16_t low_ = 0;
  uint16_t high_ = 100;
  int pos_ = 0;
};
