// CAudioPlayer: the player's object for the audio engine. It sets the engine up
// when it is ready (feedback window, feedback module, visualization) and turns
// the engine's notifications into slider positions, flags, the end of the
// program at the end of the song, and the equalizer dialog's controls while
// that dialog is open (the host's eqDialog).
//
// The feedback module builds its visualizations with the VisHost installed by
// SetVisHost (player/vis/VisHost.h). The caller must install it before it
// constructs the player: the set-up starts the feedback as soon as the engine
// is ready, and a handler asked for while no host is installed is not built
// (nothing is drawn until the next SetFeedbackHandlerName).
//
// Thread contract: user-interface thread only; notifications arrive there
// through the wrapper's hidden window.
#pragma once

#include <cstdint>
#include <string>

#include "player/audio/CAudioPlayerHost.h"
#include "player/audio/XaudioPlayer.h"

class CAudioPlayer : public XaudioPlayer {
 public:
  // The main window's quit message, posted at the end of the song.
  static constexpr MessageId kMsgPlayerQuit = 0x0B49;
  // Player modes and rates of the set-up.
  static constexpr uint32_t kModeReleaseOutputWhenStopped = 1;
  static constexpr int32_t kFeedbackRate = 100;
  static constexpr int kVolumeMax = 100;

  // Throws XaudioException when the engine cannot be created.
  explicit CAudioPlayer(CAudioPlayerHost& host, void* instance = nullptr,
                        AudioEngineOptions options = {});
  ~CAudioPlayer() override;

  // "function@<hex>" with the address of the feedback module's registration
  // function, as RegisterFeedbackModule takes it.
  static std::string FeedbackModuleAddress();

  // Set by the main window while the position slider is dragged.
  int scrubbing = 0;
  // 0 stopped, 1 playing, 2 paused, 3 end of stream.
  int lastState = 0;

 protected:
  void OnReady() override;
  void OnPlayerState(int32_t state) override;
  void OnInputState(int32_t state) override;
  void OnInputPosition(int32_t offset, int32_t range) override;
  void OnOutputState(int32_t state) override;
  void OnOutputBalance(int32_t balance) override;
  void OnOutputLevel(int32_t level) override;
  void OnEqualizer(const int8_t* table) override;

 private:
  CAudioPlayerHost& host_;
};
