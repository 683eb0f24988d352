// OutputGainStage: the output's level and balance (OutputGain) applied as the
// device takes the frames, so a volume change is heard after the device's own
// buffer only, not after the engine's queue as well. Unity passes the samples
// untouched.
// Thread contract: the settings from any thread (the engine's control thread);
// Process on the output's thread; a mutex of its own guards both.
#pragma once

#include <mutex>

#include "platform/audio/AudioOutputStage.h"
#include "player/engine/OutputGain.h"

class OutputGainStage final : public AudioOutputStage {
 public:
  void SetRate(int rate);
  void Set(int balance, int level, int master);
  // Jumps to the set gains (a stream starts from silence, so nothing clicks).
  void Settle();
  int balance() const;
  int level() const;
  int master() const;

  void Process(uint8_t* frames, int count, int channels) override;

 private:
  static constexpr int kChunkFrames = 256;

  mutable std::mutex mutex_;
  OutputGain gain_;
};
