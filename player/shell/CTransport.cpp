/*
 * Turns button presses and slider moves into engine calls. The player's lastState decides what a
 * press does, so PLAY and PAUSE both toggle. GoLive and GoQuiet go with those changes and set the
 * shared theApp.volumeLive, which OnVolumeScroll checks before it sends a level. Mute is kept
 * apart in muted_ and savedVolume_. The volume slider runs backwards: the level is kVolRange minus
 * the position.
 */
#include "player/shell/CTransport.h"

#include "player/audio/CAudioPlayer.h"
#include "player/engine/AudioEngine.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"

// With an empty play list PLAY and PAUSE change only the look of the PAUSE button; engine, timer
// and sliders are left alone.
bool CTransport::HasSongs() const {
  return theApp.playList.songCount() > 0;
}

// --- buttons

void CTransport::OnPlay() {
  CAudioPlayer& player = *main_.player;
  // PAUSE carries the paused look whichever of the two buttons was pressed, so the window must
  // have it when this runs.
  CPlayerButton* pause = main_.FindButton("PAUSE");
  switch (player.lastState) {
    case AudioEngine::kStopped:
    case AudioEngine::kPaused:
    case AudioEngine::kEndOfStream:
      if (HasSongs()) {
        theApp.volumeLive = true;
        if (theApp.playList.CurrentIsMix()) main_.SetAnimationTimer();
        GoLive();
        player.Play();
      }
      pause->Unlatch();
      break;
    case AudioEngine::kPlaying:
      if (HasSongs()) {
        if (theApp.playList.CurrentIsMix() && main_.TimerOn()) main_.KillAnimationTimer();
        GoQuiet();
        player.Pause();
      }
      pause->Latch();
      break;
    default:
      break;
  }
}

void CTransport::OnPause(CPlayerButton& pause) {
  CAudioPlayer& player = *main_.player;
  switch (player.lastState) {
    case AudioEngine::kPlaying:
      if (HasSongs()) {
        GoQuiet();
        if (theApp.mixLoaded && main_.TimerOn()) main_.KillAnimationTimer();
        player.Pause();
      }
      pause.Latch();
      break;
    case AudioEngine::kStopped:
    case AudioEngine::kPaused:
    case AudioEngine::kEndOfStream:
      if (HasSongs()) {
        GoLive();
        if (theApp.mixLoaded) main_.SetAnimationTimer();
        player.Play();
      }
      pause.Unlatch();
      break;
    default:
      break;
  }
}

void CTransport::OnStop() {
  main_.FindButton("PAUSE")->Unlatch();
  if (main_.TimerOn()) main_.KillAnimationTimer();
  main_.player->SetFeedbackHandlerName(nullptr);
  main_.player->Stop();
  main_.volSlider.Show(false);
  // Of the buttons named here only EXIT stays usable. PLAY and PAUSE are disabled too, so neither
  // can start the player again after a stop.
  main_.EnableButtons({"EXIT"}, true);
  main_.EnableButtons({"MIN", "EQ", "OPT", "STOP", "PAUSE", "PLAY", "MUTE", "VIS"}, false);
  main_.StopMix();
}

void CTransport::ToggleMute(CPlayerButton& mute) {
  Trackbar& volSlider = main_.volSlider;
  CAudioPlayer* player = main_.player.get();
  if (muted_) {
    theApp.volumeLive = true;
    volSlider.Enable(true);
    volSlider.Show(true);
    // If the range were 100 and the saved position 30, the thumb would return to 30 and the engine
    // would get 70.
    volSlider.SetPos(savedVolume_, true);
    if (player)
      player->SetOutputVolume(AudioEngine::kUnchanged, CDtPlayerDlg::kVolRange - savedVolume_,
                              AudioEngine::kUnchanged);
    muted_ = false;
    mute.Unlatch();
  } else {
    theApp.volumeLive = false;
    volSlider.Enable(false);
    volSlider.Show(false);
    savedVolume_ = volSlider.pos();
    if (player) player->SetOutputVolume(AudioEngine::kUnchanged, 0, AudioEngine::kUnchanged);
    muted_ = true;
    mute.Latch();
  }
}

// --- sliders

void CTransport::OnVolumeScroll() {
  Trackbar& volSlider = main_.volSlider;
  // A scroll while muted sends no level and leaves savedVolume_ for the unmute. It also puts the
  // slider away again, since GoLive shows it without asking muted_.
  if (muted_) {
    theApp.volumeLive = false;
    volSlider.Enable(false);
    volSlider.Show(false);
    return;
  }
  volSlider.Enable(theApp.volumeLive);
  if (!theApp.volumeLive) {
    volSlider.Show(false);
    return;
  }
  volSlider.Show(true);
  const int p = volSlider.pos();
  if (CAudioPlayer* player = main_.player.get())
    player->SetOutputVolume(AudioEngine::kUnchanged, CDtPlayerDlg::kVolRange - p,
                            AudioEngine::kUnchanged);
  savedVolume_ = p;
  main_.PlayerChanged();
}

void CTransport::MoveVolumeSlider(int pos) {
  Trackbar& volSlider = main_.volSlider;
  if (!volSlider.created() || !volSlider.visible() || !volSlider.enabled()) return;
  // OnVolumeScroll reads the position back from the slider, so the thumb has to be set first.
  volSlider.SetPos(pos, true);
  OnVolumeScroll();
}

void CTransport::OnPositionScroll(int code, int pos) {
  CAudioPlayer* player = main_.player.get();
  if (theApp.mixLoaded || !player) return;
  switch (code) {
    case kScrollLineUp:
    case kScrollLineDown:
    case kScrollPageUp:
    case kScrollPageDown:
    case kScrollThumbTrack:
      // Only the first step of a drag pauses the player; later ones find scrubbing already set.
      if (!player->scrubbing) {
        player->scrubbing = 1;
        player->Pause();
      }
      break;
    case kScrollThumbPosition:
      player->Seek(pos, CDtPlayerDlg::kPosRange);
      break;
    case kScrollEnd:
      player->Seek(main_.posSlider.pos(), CDtPlayerDlg::kPosRange);
      if (player->scrubbing) {
        player->scrubbing = 0;
        // Play is called only when lastState is kPlaying, so moving the thumb of a paused song
        // seeks without starting it.
        if (player->lastState == AudioEngine::kPlaying) player->Play();
      }
      break;
    default:
      break;
  }
}

// --- live and quiet output

void CTransport::ShowBalanceSlider(bool show) {
  CEqDlg& eq = main_.eqDlg();
  if (main_.eqOpen && eq.created()) eq.ShowBalance(show);
}

void CTransport::GoLive() {
  theApp.volumeLive = true;
  ShowBalanceSlider(true);
  main_.volSlider.Show(true);
  main_.player->RequestOutputVolume();
  main_.volSlider.Enable(true);
}

// Leaves the engine and the slider's enabled state alone; OnPlay and OnPause pause the player
// themselves.
void CTransport::GoQuiet() {
  theApp.volumeLive = false;
  main_.volSlider.Show(false);
  ShowBalanceSlider(false);
}
