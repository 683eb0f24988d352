// Fuzzes the stamp readers: the input is decoded as one stamp-image entry and
// loaded as a whole stamp package (a pack file held in memory).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/mix/CStampImage.h"
#include "player/mix/CStampSeq.h"

namespace {

void CheckImage(const CStampImage& image) {
  if (image.width < 0 || image.height < 0 || image.stride < image.width ||
      image.pixels.size() !=
          static_cast<size_t>(image.stride) * static_cast<size_t>(image.height)) {
    std::abort();
  }
  // A side of 0 is an empty frame: no pixels to read.
  if (image.width == 0 || image.height == 0) {
    if (!image.pixels.empty()) std::abort();
    return;
  }
  // Read the corners the way a drawer would.
  volatile uint32_t sink = image.At(0, 0);
  sink = image.At(image.height - 1, image.stride - 1);
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  CStampImage image;
  if (image.Decode(data, size, &error)) {
    CheckImage(image);
  } else if (!image.pixels.empty()) {
    std::abort();
  }

  CStampSeq seq;
  if (seq.LoadFromMemory(data, size, &error)) {
    for (const auto& frame : seq.images) CheckImage(*frame);
    // Two full runs: one tick per frame, then two.
    for (int run = 0; run < 2; ++run) {
      int ticks = 0;
      while (const CStampImage* current = seq.CurrentImage()) {
        CheckImage(*current);
        seq.Advance();
        if (++ticks > 2 * seq.frameCount()) std::abort();
      }
      seq.Rewind();
    }
    seq.FreeImages();
  }
  return 0;
}
