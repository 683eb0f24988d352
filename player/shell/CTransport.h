// CTransport: what the main window's playback controls do: PLAY, PAUSE, STOP
// and MUTE, and what the position and volume sliders ask of the engine. It
// keeps the mute state (muted, savedVolume); the sliders and buttons
// themselves are the window's children, which the window builds and rebuilds
// with each skin.
// Thread contract: user-interface thread only (inside the main window's
// handlers).
#pragma once

class CDtPlayerDlg;
class CPlayerButton;

class CTransport {
 public:
  explicit CTransport(CDtPlayerDlg& main) : main_(main) {}

  // The buttons' actions.
  void OnPlay();
  void OnPause(CPlayerButton& pause);
  void OnStop();
  void ToggleMute(CPlayerButton& mute);
  // A scroll of the volume slider (any code); of the position slider.
  void OnVolumeScroll();
  void OnPositionScroll(int code, int pos);
  // The volume slider's thumb moved to pos as if dragged there; nothing while
  // the slider is hidden or disabled.
  void MoveVolumeSlider(int pos);
  // Output live: the volume slider (and the equalizer's balance) shown, the
  // engine asked for its volume; quiet: both hidden.
  void GoLive();
  void GoQuiet();
  // The window starts unmuted.
  void ClearMute() { muted_ = false; }

  bool muted() const { return muted_; }
  int savedVolume() const { return savedVolume_; }

 private:
  void ShowBalanceSlider(bool show);
  bool HasSongs() const;

  CDtPlayerDlg& main_;
  bool muted_ = false;
  int savedVolume_ = 0;
};
