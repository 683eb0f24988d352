// DemoArt: the demo mix's stamp sequences (soft-edged, animated by code) and
// background pictures.
// Thread contract: one owner thread.
#pragma once

#include <string>

#include "platform/Result.h"

class DemoArt {
 public:
  static constexpr int kFrames = 24;
  // stamps/NN-name/frame-XX.png for every sequence.
  static Status WriteStamps(const std::string& dir);
  // pictures/N-name.png, at the visualization size.
  static Status WritePictures(const std::string& dir);
};
