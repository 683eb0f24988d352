// VisBlitTarget: where a visualization's frames go, the drawing context of the
// visualization window. A frame is a W x H block of 32-bit pixels 0x00RRGGBB,
// rows bottom-up, copied to the window's client origin through the clip region
// selected last. Thread contract: Blit may be called from any thread (the
// feedback thread for sound handlers, the user-interface thread for the canned
// one); an implementation serialises its own copies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Region.h"

class VisBlitTarget {
 public:
  virtual ~VisBlitTarget() = default;

  // Later blits reach only the pixels inside clip (window coordinates, y
  // downward); a null clip lets the whole block through.
  virtual void SetClip(std::shared_ptr<const Region> clip) = 0;

  // Copies width x height pixels, stored bottom row first.
  virtual void Blit(const uint32_t* pixels, int width, int height) = 0;
  // As Blit, for a frame drawn whole in 0x00RRGGBB (top bytes zero: a target
  // that takes the frame shows it as it is): the target may take `pixels` and
  // leave in its place a buffer of the same size whose content is unspecified.
  virtual void HandOver(std::vector<uint32_t>& pixels, int width, int height) {
    Blit(pixels.data(), width, height);
  }
};
