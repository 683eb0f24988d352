// Yuv420: 0x00RRGGBB pictures to the planar 4:2:0 samples video encoders
// take: BT.601 (SMPTE 170M) matrix, limited range (luma 16-235, chroma
// 16-240), each chroma sample made from the average of its 2 x 2 pixels.
// Thread contract: free functions without shared state; safe on any thread.
#pragma once

#include <cstdint>

#include "platform/Region.h"
#include "platform/Surface.h"

class Yuv420 {
 public:
  struct Planes {
    uint8_t* data[3] = {};  // Y, Cb, Cr
    int stride[3] = {};
  };

  // Converts the part of the picture inside `area`, its corners moved out to
  // even coordinates (a chroma sample covers 2 x 2 pixels) and kept within
  // the picture, whose sides must be even. Planes are top-down.
  static void Convert(const Surface& picture, const Rect& area, const Planes& out);

  // One pixel's samples, and a chroma pair from the sums of four pixels'
  // channels (each sum 0 ... 1020).
  static uint8_t Luma(uint32_t rgb);
  static uint8_t ChromaBlue(int r4, int g4, int b4);
  static uint8_t ChromaRed(int r4, int g4, int b4);
};
