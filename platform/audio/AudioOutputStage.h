// AudioOutputStage: the last step of an output's stream, run on the frames as
// the device takes them. A change made there is heard after the device's own
// buffer only, not after everything queued ahead of it.
// Thread contract: Process runs on the output's backend thread (SDL's audio
// thread, the null output's consumer) under the output's lock; whoever sets
// the stage's parameters from other threads guards them itself, and must not
// call into the output while holding that guard.
#pragma once

#include <cstdint>

class AudioOutputStage {
 public:
  virtual ~AudioOutputStage() = default;
  // Changes `count` interleaved frames of `channels` (1 or 2) of signed
  // 16-bit native-order samples in place; the bytes are the device's buffer.
  virtual void Process(uint8_t* frames, int count, int channels) = 0;
};
