// XaudioPlayer: the wrapper around the audio engine. It starts the engine
// with a hidden window of the window layer as the target of its
// notifications, carries the requests, and turns each notification message
// into a call of one of the On... methods (which do nothing here; the
// player object overrides them).
// Thread contract: created, used and destroyed on the user-interface thread;
// the On... methods run there, from whatever message loop is running.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/window/HiddenWindow.h"
#include "player/audio/EngineRequestLog.h"
#include "player/audio/XaudioException.h"
#include "player/engine/AudioEngine.h"

class XaudioPlayer {
 public:
  // The interface version this wrapper is written against.
  static constexpr uint32_t kExpectedVersion = AudioEngine::kInterfaceVersion;
  static constexpr char kHiddenWindowTitle[] = "Audio Hidden Window";
  static constexpr char kVersionMismatchText[] = "Xaudio DLL API version mismatch";
  static constexpr char kErrorTitle[] = "Xaudio Error";
  static constexpr char kOutputLostText[] =
      "The sound output went away, so playback stopped. PLAY plays again on the sound output "
      "there is now.";

  // Replaces the error message box (error icon, topmost, in front) that is
  // otherwise the window layer's own; tests install one that records. Null
  // brings the layer's box back.
  using MessageBoxHook = std::function<void(const char* text, const char* title)>;
  static void SetMessageBoxHook(MessageBoxHook hook);

  // Throws XaudioException: kVersionMismatch (after the message box) when
  // the engine speaks another interface version, kOutOfMemory.
  explicit XaudioPlayer(void* instance = nullptr, AudioEngineOptions options = {});
  virtual ~XaudioPlayer();
  XaudioPlayer(const XaudioPlayer&) = delete;
  XaudioPlayer& operator=(const XaudioPlayer&) = delete;

  // Requests, queued to the engine in order (and noted in the request log,
  // when one is installed).
  void OpenInput(const char* path);
  void Play();
  void Pause();
  void Stop();
  void Seek(int32_t offset, int32_t range);
  void CloseInput();
  void SetPlayerMode(uint32_t flags);
  void SetOutputVolume(int32_t balance, int32_t level, int32_t master);
  void RequestOutputVolume();
  void SetEqualizer(const int8_t* table);
  void RequestEqualizer();
  void SetFeedbackRate(int32_t perSecond);
  void RegisterFeedbackModule(const char* text);
  void SetFeedbackEnvironmentInteger(const char* name, intptr_t value);
  void SetFeedbackHandlerName(const char* name);
  void StartFeedback();

  // Every player's requests from now on are noted in `log` as well; null
  // ends that. The log stays owned by the caller (tests).
  static void SetRequestLog(EngineRequestLog* log);

  // The engine's player handle, the hidden window, the application
  // instance and the hidden window's class name.
  std::unique_ptr<AudioEngine> player;
  WindowHandle window = kNoWindow;
  void* instance = nullptr;
  std::string className;

 protected:
  // For tests of the version check: the version the wrapper expects.
  XaudioPlayer(void* instance, AudioEngineOptions options, uint32_t expectedVersion);

  // Engine start-up and notification dispatch.
  virtual void StartEngine(AudioEngineOptions options, uint32_t expectedVersion);
  virtual void Dispatch(const Message& message);

  virtual void OnReady() {}
  virtual void OnPlayerState(int32_t /*state*/) {}
  virtual void OnInputState(int32_t /*state*/) {}
  virtual void OnInputPosition(int32_t /*offset*/, int32_t /*range*/) {}
  virtual void OnOutputState(int32_t /*state*/) {}
  virtual void OnOutputBalance(int32_t /*balance*/) {}
  virtual void OnOutputLevel(int32_t /*level*/) {}
  virtual void OnEqualizer(const int8_t* /*table or null*/) {}
  // Says so in an error box, the first time only: a server that keeps going
  // away must not bury the player in boxes.
  virtual void OnOutputError();

 private:
  // Engine threads post here; it forwards to the hidden window.
  class Relay : public NotificationTarget {
   public:
    void Post(const EngineNotification& n) override;
    bool TakeTable(EngineNotification& n);
    WindowHandle window = kNoWindow;

   private:
    std::mutex mutex_;
    std::deque<EngineNotification> tables_;  // equalizer answers carry 64 bytes
  };

  void Construct(AudioEngineOptions options, uint32_t expectedVersion);

  std::unique_ptr<Relay> relay_;
  HiddenWindow hidden_;
  bool outputErrorShown_ = false;  // user-interface thread
};
