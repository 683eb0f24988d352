// AudioOutputNull: the null twin of the sound device. A thread of its own
// consumes the stream at the stream's rate, so playback timing, positions,
// end of stream and visualizations behave as with a real device.
// Thread contract: as AudioOutput; the consumer thread only pulls.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/audio/AudioOutput.h"

class AudioOutputNull final : public AudioOutput {
 public:
  static std::unique_ptr<AudioOutputNull> Open(const AudioOutputFormat& wanted);
  ~AudioOutputNull() override;

  bool isNull() const override { return true; }
  std::string driverName() const override { return "null"; }

 private:
  explicit AudioOutputNull(const AudioOutputFormat& format);
  void Run();
  void PausedChanged(bool paused) override;

  std::mutex consumerMutex_;
  std::condition_variable consumerWake_;
  bool consumerStop_ = false;
  bool consumerPaused_ = false;
  std::thread consumer_;
};
