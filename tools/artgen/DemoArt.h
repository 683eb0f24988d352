// DemoArt: the demo mix's stamp sequences (soft-edged, animated by code) and
// background pictures.
// Thread contract: one owner thread.
#pragma once

#include <string>

class DemoArt {
 public:
  static constexpr int kFrames = 24;
  // stamps/NN-name/frame-XX.png for every sequence; false with a message on failure.
  static bool WriteStamps(const std::string& dir, std::string* error);
  // pictures/N-name.png, at the visualization size.
  static bool WritePictures(const std::string& dir, std::string* error);
};
