// AudioOutput: a stream of interleaved signed 16-bit frames to the default
// sound device, through a bounded buffer that the device drains. One factory
// picks the backend: the PulseAudio server when one answers, else SDL audio,
// else a null twin that consumes the stream in real time.
// TUNEBOX_AUDIO=pulse|sdl|null forces one (the null twin when it fails).
// Thread contract: any one producer thread calls Write and Drain; Flush,
// SetPaused, SetDeviceVolume and the queries may come from any thread but the
// backend's own, which only pulls. Lock order: the backend's own lock (the
// PulseAudio main loop's), then the buffer's, then the stage's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioOutputStage.h"

struct AudioOutputFormat {
  int rate = 44100;
  int channels = 2;  // 1 or 2
};

class AudioOutput {
 public:
  // Opens the default device near `wanted`; the device may change rate and
  // channel count (read format()). When no device opens, a null output that
  // says so once on stderr. `nullOnly` skips the device altogether.
  static std::unique_ptr<AudioOutput> Open(const AudioOutputFormat& wanted, bool nullOnly = false);
  virtual ~AudioOutput();
  // A thread that opened or closed outputs calls this before it ends, so the
  // backend's per-thread records (SDL's error text) do not outlive it.
  static void ThreadEnding();

  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  const AudioOutputFormat& format() const { return format_; }
  // Capability: true for the null twin (no sound reaches a device).
  virtual bool isNull() const = 0;
  virtual std::string driverName() const = 0;
  // Capability: the device sets level and balance itself (the sound server's
  // stream volume), heard at once whatever it holds; the stage is not used.
  virtual bool hasDeviceVolume() const { return false; }
  // Linear gains 0 ... 1 of the left and right channel (mono takes the left).
  virtual void SetDeviceVolume(double left, double right);
  // The device went away (the sound server ended): Write and Drain fail from
  // then on; the output must be reopened.
  bool failed() const;

  // Queues `count` frames, waiting for room. Frames that carry an epoch other
  // than the current one (see Flush) are dropped; returns false then, or when
  // the output closes while waiting.
  bool Write(const int16_t* frames, int count, uint64_t epoch);
  // Waits until everything queued under `epoch` has been played; false when a
  // flush or close came first.
  bool Drain(uint64_t epoch);
  // Drops everything queued, starts a new epoch and wakes a waiting writer.
  void Flush();
  uint64_t epoch() const;
  void SetPaused(bool paused);
  // Frames queued and not yet heard (buffer plus the device's own share).
  int64_t BufferedFrames() const;
  int BufferedMs() const;
  // Frames handed to the device since the output opened.
  int64_t PlayedFrames() const;
  // Runs `stage` (observed; it must outlive the output or be replaced first)
  // on every frame from now on as the device takes it, queued ones included.
  void SetStage(AudioOutputStage* stage);

 protected:
  AudioOutput(const AudioOutputFormat& format, int bufferFrames, int deviceFrames);
  // Backend side: fills `bytes` bytes with queued frames, silence for the
  // rest. With `waitForData` (unthrottled capture drivers) it first waits
  // until enough is queued (or, between streams, anything), so no silence
  // splits or pads the stream.
  void Pull(uint8_t* out, int bytes, bool waitForData);
  // Backend side: takes up to `bytes` bytes of queued frames without padding
  // (nothing while paused); returns the bytes taken. When it gives less than
  // asked, the next Write calls DataArrived.
  int Take(uint8_t* out, int bytes);
  // Backend side: wakes everybody for shutdown; Write and Drain then fail.
  void Close();
  // Backend side: as Close, and failed() answers true.
  void MarkFailed();
  virtual void PausedChanged(bool paused) = 0;
  // Frames the device holds beyond the buffer. Called without the buffer's lock.
  virtual int64_t DeviceFrames() const { return deviceFrames_; }
  // After Flush emptied the buffer: drop what the device holds as well.
  virtual void FlushDevice() {}
  // Frames came after a Take that fell short (the device waits for them).
  virtual void DataArrived() {}
  // The producer drains: play out whatever the device holds, however little.
  virtual void DrainDevice() {}

  AudioOutputFormat format_;

 private:
  int FrameBytes() const { return format_.channels * 2; }
  size_t TakeLocked(uint8_t* out, size_t want);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> ring_;
  size_t head_ = 0;  // read position
  size_t size_ = 0;  // queued bytes
  uint64_t epoch_ = 1;
  bool streaming_ = false;  // a writer is mid-stream: unthrottled pulls wait for it
  bool paused_ = false;
  bool closed_ = false;
  bool failed_ = false;
  bool shortTake_ = false;  // the last Take fell short: DataArrived is due
  int deviceFrames_ = 0;
  int64_t played_ = 0;
  AudioOutputStage* stage_ = nullptr;
};
