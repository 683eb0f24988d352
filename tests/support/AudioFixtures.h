// Fixtures for the engine's and the binding's suites, made by code: WAV files
// of every PCM layout the engine reads, MPEG audio files from FFmpeg's MP2
// encoder, a notification target drained by the test thread and a fake
// feedback module.
// Thread contract: the target and the fake module are safe from any thread;
// the file writers belong to the test thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/engine/EngineNotification.h"
#include "player/engine/FeedbackModule.h"

namespace audiotest {

enum class WavCoding { U8, S16, S24, S32, F32 };

// Writes interleaved samples in -1 ... 1 as a RIFF WAV file.
bool WriteWav(const std::string& path, WavCoding coding, int rate, int channels,
              const std::vector<double>& interleaved);
// Writes 16-bit samples exactly.
bool WriteWav16(const std::string& path, int rate, int channels,
                const std::vector<int16_t>& interleaved);
// Encodes 16-bit samples as MPEG-1 layer II.
bool WriteMp2(const std::string& path, int rate, int channels,
              const std::vector<int16_t>& interleaved);

// A sine of `frames` frames, the same on every channel unless `rightHz` > 0.
std::vector<int16_t> Sine16(int rate, int channels, int frames, double hz, double amplitude,
                            double rightHz = 0);
// A noisy but deterministic test signal (no zero samples at the start).
std::vector<int16_t> Signal16(int channels, int frames, uint32_t seed = 1);

// Reads the raw 16-bit samples of an SDL disk-driver output file.
std::vector<int16_t> ReadRaw16(const std::string& path);
// Trims whole frames of silence at both ends.
std::vector<int16_t> TrimSilence(const std::vector<int16_t>& samples, int channels);

// The level of frequency `hz` in the signal, in dB relative to full scale
// amplitude (one channel of interleaved samples).
double ToneLevelDb(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                   double hz);

// A path for `name` in the process's own temporary folder, removed at exit.
std::string TempPath(const std::string& name);

class FakeTarget : public NotificationTarget {
 public:
  void Post(const EngineNotification& n) override;
  // Waits (up to a generous limit, to keep a broken engine from hanging the
  // suite) until `done` holds for the notifications so far.
  bool WaitFor(const std::function<bool(const std::vector<EngineNotification>&)>& done);
  bool WaitForState(int32_t state);
  std::vector<EngineNotification> Take();
  std::vector<EngineNotification> Snapshot();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EngineNotification> seen_;
};

// Text forms for readable expectations: "PlayerState 1", "InputPosition 200/400".
std::string Describe(const EngineNotification& n);
std::vector<std::string> Describe(const std::vector<EngineNotification>& list);
// The descriptions without the position reports.
std::vector<std::string> WithoutPositions(const std::vector<EngineNotification>& list);

// The fake feedback module: handlers "fake-a" and "fake-b".
struct FakeEvent {
  std::string handler;
  int channels = 0;
  int samplesPerChannel = 0;
  std::vector<int8_t> samples;
  std::chrono::system_clock::time_point moment;
  std::chrono::system_clock::time_point deliveredAt;
};
struct FakeModuleState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;  // "create fake-a (window 77)", "start fake-a", ...
  std::vector<FakeEvent> events;
  std::chrono::milliseconds eventDelay{0};
  bool breakVersion = false;
  bool dropEventOperation = false;
};
FakeModuleState& FakeModule();
void ResetFakeModule();
int32_t FakeModuleInit(FeedbackModule* record);
// "function@..." for FakeModuleInit.
std::string FakeModuleAddress();
bool WaitForFake(const std::function<bool(const FakeModuleState&)>& done);

// Waits until the feedback thread has carried out everything asked of it so
// far: `registerModule` (the engine's or the binding's RegisterFeedbackModule)
// gets the address of a registration function that only notes its call and
// refuses, so it changes nothing; the thread runs registrations in order.
bool CatchUpWithFeedback(const std::function<void(const char* address)>& registerModule);

// Scoped environment for the SDL disk driver writing to `file`.
class DiskAudio {
 public:
  explicit DiskAudio(const std::string& file, bool unthrottled = true);
  ~DiskAudio();

 private:
  std::string oldDriver_;
};

}  // namespace audiotest
