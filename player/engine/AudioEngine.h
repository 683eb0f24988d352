// AudioEngine: the player's audio engine. Requests are queued and carried out
// strictly in order on the control thread; the decode path keeps the output
// fed from its own thread; the feedback thread hands sound snapshots to the
// visualization module. Notifications go to a NotificationTarget. A failed
// request changes nothing and notifies nothing.
// Thread contract: requests may be made from any thread (one caller keeps its
// order); the engine's three threads are its own; destruction joins them all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Result.h"
#include "platform/audio/AudioOutput.h"
#include "player/engine/AudioDecoder.h"
#include "player/engine/EngineNotification.h"
#include "player/engine/Equalizer.h"
#include "player/engine/FeedbackThread.h"
#include "player/engine/OutputGainStage.h"

struct AudioEngineOptions {
  // Never open a sound device: play into the null output (tests, benchmarks).
  bool nullOutput = false;
  // The null output runs at this rate whatever the song's, as a device that
  // keeps its own rate does (0: the song's).
  int nullOutputRate = 0;
  // The decoder module for songs that are not plain WAV files; empty: the one
  // beside the program (ModuleDecoder::DefaultPath).
  std::string decoderModule = {};
  // Plain WAV files through the module too (the suites that check both readers).
  bool everySongThroughModule = false;
};

class AudioEngine {
 public:
  // The interface version this engine speaks; the wrapper checks it.
  static constexpr uint32_t kInterfaceVersion = 0x00030800;
  static constexpr int32_t kPositionRange = 400;
  static constexpr int kUnchanged = 255;
  static constexpr uint32_t kModeReleaseOutputWhenStopped = 1;
  static constexpr int kBlockFrames = 256;

  enum State : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kEndOfStream = 3 };

  static Result<std::unique_ptr<AudioEngine>> Create(NotificationTarget& target,
                                                     AudioEngineOptions options = {});
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  uint32_t interfaceVersion() const { return kInterfaceVersion; }

  void OpenInput(const char* path);  // null or "" reopens the previous input
  void Play();
  void Pause();
  void Stop();
  void Seek(int32_t offset, int32_t range);
  void CloseInput();
  void SetPlayerMode(uint32_t flags);
  void SetOutputVolume(int32_t balance, int32_t level, int32_t master);
  void RequestOutputVolume();
  void SetEqualizer(const int8_t* table);  // 64 signed bytes, or null for off
  void RequestEqualizer();
  void SetFeedbackRate(int32_t perSecond);
  void RegisterFeedbackModule(const char* text);  // "function@<hex address>"
  void SetFeedbackEnvironmentInteger(const char* name, intptr_t value);
  void SetFeedbackHandlerName(const char* name);  // null taken as ""
  void StartFeedback();

  // Blocks until every request made before it has been carried out.
  void WaitIdle();
  // Parses "function@<hex>"; none for anything else.
  static std::optional<uintptr_t> ParseFunctionAddress(const char* text);
  // For tests and benchmarks.
  const FeedbackThread& feedback() const { return *feedback_; }

 private:
  AudioEngine(NotificationTarget& target, AudioEngineOptions options);
  void Request(std::function<void()> work);
  void ControlLoop();
  void DecodeLoop();
  void Notify(EngineNotificationKind kind, int32_t a = 0, int32_t b = 0);

  // Control thread, lock held.
  bool EnsureOutput(std::unique_lock<std::mutex>& lock);
  void ReleaseOutput(std::unique_lock<std::mutex>& lock);
  void HaltPlayback();  // to stopped: flush, unpause, forget snapshots
  // False when the decoder cannot deliver the output's format at all.
  bool ApplyOutputFormat();
  // The open output is the one the input asks for (EnsureOutput keeps it).
  bool OutputFitsInput() const;
  // The decoder cannot deliver the output's format (a WAV of another rate):
  // the song goes on through the decoder module, which converts it.
  bool ConvertThroughModule(const AudioOutputFormat& format);
  // With an output that sets its own volume, hands it level and balance.
  void ApplyDeviceVolume();
  // Decode path, lock held.
  void ProcessBlock(int frames, int channels);
  void ReportPosition(int64_t bufferedFrames);
  // The output failed: stop as Stop does, release it, say so.
  void OutputLost(std::unique_lock<std::mutex>& lock);

  NotificationTarget& target_;
  AudioEngineOptions options_;
  std::unique_ptr<FeedbackThread> feedback_;

  // Request queue.
  std::mutex requestMutex_;
  std::condition_variable requestWake_;
  std::deque<std::function<void()>> requests_;
  bool requestStop_ = false;

  // Playback, shared by the control thread and the decode path.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  State state_ = kStopped;
  std::unique_ptr<AudioDecoder> decoder_;
  // Level and balance act as the device takes the frames (or, with an output
  // that has its own volume, in the device); declared before the output,
  // which runs it, so it outlives the output.
  OutputGainStage gain_;
  std::unique_ptr<AudioOutput> output_;
  AudioOutputFormat outputWanted_{};
  bool outputBusy_ = false;  // the decode path writes or drains outside the lock
  bool rewindOnPlay_ = false;
  uint64_t generation_ = 0;  // bumped by every jump (stop, seek, new input)
  int32_t lastOffset_ = -1;
  // After a seek the sound still queued ahead of the new place must not pull
  // the reported position back behind the place sought.
  int64_t positionFloor_ = 0;
  uint32_t playerMode_ = 0;
  Equalizer equalizer_;
  std::vector<int16_t> block_;
  std::vector<float> floats_;

  // Control thread only.
  std::string inputPath_;

  std::thread decodeThread_;
  std::thread controlThread_;
};
