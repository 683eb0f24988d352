// AudioOutputPulse: a playback stream of the PulseAudio server (PipeWire
// desktops serve the same protocol), on libpulse's asynchronous interface.
// The server holds a large buffer, so the client wakes seldom and the server
// renders in large steps; pause and stop are the server's own cork and flush
// and level and balance its stream volume, so each is heard at once whatever
// the buffer holds. Positions and snapshot moments count the latency that
// the server reports.
// Thread contract: as AudioOutput. The main loop's thread ("tb-pulse") runs
// every libpulse callback and pulls from the buffer there; the other threads
// take the main loop's lock around each call into libpulse, never while
// holding the buffer's lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/audio/AudioOutput.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class AudioOutputPulse final : public AudioOutput {
 public:
  // What the server holds at most, and what it asks for at once.
  static constexpr int kServerBufferMs = 500;
  static constexpr int kRequestMs = 125;

  // Fails, with the server's reason, when no server answers in time (a
  // server is never started for it) or it refuses the stream.
  static Result<std::unique_ptr<AudioOutputPulse>> Open(const AudioOutputFormat& wanted);
  ~AudioOutputPulse() override;

  bool isNull() const override { return false; }
  std::string driverName() const override { return "pulse"; }
  bool hasDeviceVolume() const override { return true; }
  void SetDeviceVolume(double left, double right) override;

 private:
  explicit AudioOutputPulse(const AudioOutputFormat& format);
  Status Connect();
  Status ConnectStream();
  void WaitForContext();
  // Main loop thread: hands the server up to `bytes` of queued frames.
  void Fill(size_t bytes);
  void PausedChanged(bool paused) override;
  int64_t DeviceFrames() const override;
  void FlushDevice() override;
  void DataArrived() override;
  void DrainDevice() override;
  // Main loop lock held: the stream can take requests.
  bool StreamUsable() const;
  static void ContextState(pa_context* context, void* self);
  static void StreamState(pa_stream* stream, void* self);
  static void StreamWrite(pa_stream* stream, size_t bytes, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool timedOut_ = false;         // main loop lock
  std::vector<uint8_t> scratch_;  // main loop lock
};
