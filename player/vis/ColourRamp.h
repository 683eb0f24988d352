// ColourRamp: a skin colour evaluated once for every column and every row of
// a W x H surface. Each channel of a skin colour is a constant, a ramp over x
// or a ramp over y, and the channels sit in separate bytes, so the colour at
// (x, y) is the column's part or'ed with the row's part: no division per
// pixel once the handler is built.
// Thread contract: a plain value, built and read on the handler's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/skin/SkinColour.h"

class ColourRamp {
 public:
  ColourRamp() = default;
  ColourRamp(const SkinColour& colour, int width, int height);

  // The colour at (x, y) packed 0x00RRGGBB, what EvalSkinColour gives.
  uint32_t At(int x, int y) const {
    if (x >= 0 && y >= 0 && static_cast<size_t>(x) < columns_.size() &&
        static_cast<size_t>(y) < rows_.size())
      return columns_[static_cast<size_t>(x)] | rows_[static_cast<size_t>(y)];
    return EvalSkinColour(colour_, x, y, width_, height_);
  }

 private:
  SkinColour colour_{};
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> columns_;  // constant channels and those ramped over x
  std::vector<uint32_t> rows_;     // channels ramped over y
};
