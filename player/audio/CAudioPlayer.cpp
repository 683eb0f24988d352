#include "player/audio/CAudioPlayer.h"

#include <cstdio>

#include "platform/window/Trackbar.h"
#include "player/audio/EqualizerView.h"
#include "player/vis/FeedbackModuleInit.h"

CAudioPlayer::CAudioPlayer(CAudioPlayerHost& host, void* instance, AudioEngineOptions options)
    : XaudioPlayer(instance, options), host_(host) {}

CAudioPlayer::~CAudioPlayer() = default;

std::string CAudioPlayer::FeedbackModuleAddress() {
  char text[32];
  std::snprintf(text, sizeof text, "function@%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&FeedbackModuleInit)));
  return text;
}

void CAudioPlayer::OnReady() {
  SetPlayerMode(kModeReleaseOutputWhenStopped);
  SetFeedbackRate(kFeedbackRate);
  SetFeedbackEnvironmentInteger(kFeedbackWindowProperty,
                                static_cast<intptr_t>(host_.VisWindowHandle()));
  RegisterFeedbackModule(FeedbackModuleAddress().c_str());
  const int visual = host_.LastVisual();
  if (visual >= 0 && visual < kVisualCount) SetFeedbackHandlerName(kVisualNames[visual]);
  StartFeedback();
}

void CAudioPlayer::OnPlayerState(int32_t state) {
  switch (state) {
    case AudioEngine::kStopped:
      if (host_.TimerOn()) host_.StopMix();
      lastState = state;
      break;
    case AudioEngine::kPlaying:
      lastState = state;
      break;
    case AudioEngine::kPaused:
      // The main window pauses while the position slider is dragged and
      // resumes after the seek; that pause is not the user's.
      if (scrubbing == 0) lastState = state;
      break;
    case AudioEngine::kEndOfStream:
      // The flag first: whatever runs before the quit message arrives must
      // already see that the song is over.
      host_.SetSongEnded(true);
      PostMessage(host_.MainWindowHandle(), kMsgPlayerQuit, 0, 0);
      lastState = state;
      break;
    default:
      break;
  }
  host_.PlayerChanged();
}

void CAudioPlayer::OnInputState(int32_t state) {
  // 0 open, 1 closed; any other value is taken as the flag itself.
  switch (state) {
    case 0:
      host_.SetVolumeLive(true);
      break;
    case 1:
      host_.SetVolumeLive(false);
      break;
    default:
      host_.SetVolumeLive(state != 0);
      break;
  }
  host_.PlayerChanged();
}

void CAudioPlayer::OnOutputState(int32_t state) {
  if (state == 0) host_.SetVolumeLive(true);
  if (state == 1) host_.SetVolumeLive(false);
  host_.PlayerChanged();
}

void CAudioPlayer::OnInputPosition(int32_t offset, int32_t /*range: always the slider's*/) {
  if (Trackbar* slider = host_.PosSlider()) slider->SetPos(offset, true);
  host_.PlayerChanged();
}

void CAudioPlayer::OnOutputLevel(int32_t level) {
  // The volume slider has its top, the minimum, at full volume.
  if (Trackbar* slider = host_.VolSlider()) slider->SetPos(kVolumeMax - level, true);
  host_.PlayerChanged();
}

void CAudioPlayer::OnOutputBalance(int32_t balance) {
  if (EqualizerView* eq = host_.eqDialog()) eq->OnOutputBalance(balance);
}

void CAudioPlayer::OnEqualizer(const int8_t* table) {
  if (EqualizerView* eq = host_.eqDialog()) eq->OnEqualizer(table);
}
