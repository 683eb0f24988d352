// AudioOutputSdl: the default SDL audio device, fed from the output buffer by
// SDL's audio callback.
// Thread contract: as AudioOutput; SDL's audio thread runs the callback.
#pragma once

#include <memory>

#include "platform/Result.h"
#include "platform/audio/AudioOutput.h"

class AudioOutputSdl final : public AudioOutput {
 public:
  // Fails, with SDL's reason, when SDL audio cannot start or no device opens.
  static Result<std::unique_ptr<AudioOutputSdl>> Open(const AudioOutputFormat& wanted);
  ~AudioOutputSdl() override;
  static void ThreadEnding();

  bool isNull() const override { return false; }
  std::string driverName() const override { return driver_; }

 private:
  AudioOutputSdl(const AudioOutputFormat& format, int deviceFrames, uint32_t device,
                 std::string driver);
  static void Callback(void* self, uint8_t* stream, int len);
  void PausedChanged(bool paused) override;

  uint32_t device_ = 0;
  std::string driver_;
  bool waitForData_ = false;
  std::unique_ptr<AudioOutputSdl*> holder_;  // the callback's way to this object
};
