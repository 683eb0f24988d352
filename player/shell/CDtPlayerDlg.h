// CDtPlayerDlg: the player's main window. Its whole look comes from the skin:
// size and outline from the composed skin picture (the 0x00FF00 key cut out),
// no frame, draggable everywhere but the controls and the web-link area. It
// hosts the ten skinned buttons, the visualization window (its handle is the
// engine's feedback window) and the position and volume sliders, and owns the
// player object. What the playback controls do is its CTransport's, how a mix
// gets loaded its CMixLoader's; the window builds, paints, shapes and routes.
// Thread contract: user-interface thread only.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "platform/window/BlitWindow.h"
#include "platform/window/Dialog.h"
#include "platform/window/Trackbar.h"
#include "player/audio/CAudioPlayerHost.h"
#include "player/document/CKvmData.h"
#include "player/document/CKvmDataHost.h"
#include "player/mix/PlayListEngine.h"
#include "player/mix/PlayListHost.h"
#include "player/shell/CEqDlg.h"
#include "player/shell/CMixLoader.h"
#include "player/shell/CTransport.h"

class CAudioPlayer;
class CPlayerButton;
class MediaControls;
class VisHostSkin;

class CDtPlayerDlg : public Dialog,
                     public CAudioPlayerHost,
                     public PlayListHost,
                     public PlayListEngine,
                     public CKvmDataHost {
 public:
  // Control ids.
  static constexpr int kIdVisWindow = 1029;
  static constexpr int kIdPosSlider = 1028;
  static constexpr int kIdVolSlider = 1016;
  static constexpr int kIdPlay = 1033;
  static constexpr int kIdPause = 1031;
  static constexpr int kIdStop = 1032;
  static constexpr int kIdFirstButton = 1860;
  static constexpr int kPosRange = 400;
  static constexpr int kVolRange = 100;
  // The animation timer.
  static constexpr uint32_t kIdtPlayer = 1861;
  static constexpr uint32_t kTickMs = 30;
  // Private messages.
  static constexpr MessageId kMsgAddSong = 0x0B47;
  static constexpr MessageId kMsgRestoreSkin = 0x0B48;
  static constexpr MessageId kMsgQuit = 0x0B49;
  // Requests from the desktop's media controls are waiting (MediaControls).
  static constexpr MessageId kMsgMedia = 0x0B4A;
  // Started to choose a mix: OPEN's dialog, once the window shows.
  static constexpr MessageId kMsgChoose = 0x0B4B;
  // Template 102: 480 x 319 dialog units.
  static constexpr int kTemplateWidth = 480;
  static constexpr int kTemplateHeight = 319;
  static constexpr char kWindowText[] = "Vadid Lumora Tuneboxer ";
  static constexpr char kDefaultWebPage[] = "https://tunebox.example.org/";
  static constexpr char kIniName[] = "LumoraTB.ini";
  static constexpr char kIniSection[] = "WEB LINKS";
  static constexpr char kIniKey[] = "KVWebsite";

  CDtPlayerDlg();
  ~CDtPlayerDlg() override;

  // Re-reads the composed skin and lays the window out again.
  void ApplySkin() override;
  // Loads the mix at path, waits for its converted song and opens it.
  bool LoadMix(const std::string& path) override;
  void SetTopmost(bool flag);
  // The button with exactly that name, or null.
  CPlayerButton* FindButton(const std::string& name) const;
  void OpenWebLink();
  // A skinned button was clicked (released over it).
  virtual void OnPlayerButton(const std::string& name);
  // What OPEN does once its dialog has chosen the paths: each path in turn
  // until a mix loads and plays (names without ".kvm" skipped).
  void OpenMixes(const std::vector<std::string>& paths) { loader_.OpenMixes(paths); }
  // Files dropped on the window: while OPEN is enabled, OPEN's work with them.
  void OnDropFiles(const std::vector<std::string>& paths) override;
  // Back from the task bar and to the front, the active window.
  void Raise();
  // The volume slider's thumb moved to pos (0 is loud) as if dragged there,
  // through the slider's own rules; nothing while it is hidden or disabled
  // (muted, or nothing playing).
  void MoveVolumeSlider(int pos) { transport_.MoveVolumeSlider(pos); }

  // What the pieces share: the animation timer, the buttons' states, the
  // equalizer dialog.
  void SetAnimationTimer();
  void KillAnimationTimer();
  uint32_t timerId() const { return timerId_; }
  void EnableButtons(std::initializer_list<const char*> names, bool enable);
  void ToggleEq();
  // The equalizer dialog: one object for the run, its window only while open.
  CEqDlg& eqDlg() { return eqDlg_; }
  // The desktop's media controls; null when the window is not running.
  MediaControls* media() const { return media_.get(); }
  // The mute state, kept by the transport.
  bool muted() const { return transport_.muted(); }
  int savedVolume() const { return transport_.savedVolume(); }
  CTransport& transport() { return transport_; }
  CMixLoader& loader() { return loader_; }

  // CAudioPlayerHost.
  bool TimerOn() const override { return timerOn_; }
  void StopMix() override;
  Trackbar* PosSlider() override { return posSlider.created() ? &posSlider : nullptr; }
  Trackbar* VolSlider() override { return volSlider.created() ? &volSlider : nullptr; }
  EqualizerView* eqDialog() override { return eqDlg_.created() ? &eqDlg_ : nullptr; }
  WindowHandle MainWindowHandle() const override { return handle(); }
  WindowHandle VisWindowHandle() const override { return visWnd.handle(); }
  void SetSongEnded(bool ended) override;
  void SetVolumeLive(bool live) override;
  int LastVisual() const override;
  void PlayerChanged() override;

  // PlayListHost and PlayListEngine.
  bool mixLoaded() const override;
  void SetMixLoaded(bool loaded) override;
  int lastState() const override;
  std::string wavPath() const override;
  void OpenInput(const std::string& path) override;
  void Play() override;

  // CKvmDataHost.
  void ShowLoading(const std::string& text, int seconds) override;
  bool songEnded() const override;
  std::string WorkingFolder() const override;

  BlitWindow visWnd;
  Trackbar posSlider{Trackbar::Orientation::Horizontal};
  Trackbar volSlider{Trackbar::Orientation::Vertical};
  std::unique_ptr<CAudioPlayer> player;
  std::unique_ptr<CKvmData> mix;
  Rect windowRect;
  Rect webLinkRect;
  bool webLinkValid = false;
  bool alwaysOnTop = false;
  bool eqOpen = false;
  std::vector<std::unique_ptr<CPlayerButton>> buttons;
  Surface icon;
  Surface skinBitmap;
  std::optional<Region> windowRegion;
  int visualIndex = 0;

 protected:
  bool OnCreate() override;
  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnEraseBkgnd(Canvas& canvas) override;
  HitTest OnNcHitTest(Point screen) override;
  void OnLButtonUp(Point p, unsigned keys) override;
  void OnTimer(uint32_t id) override;
  void OnHScroll(int code, int pos, Window* bar) override;
  void OnVScroll(int code, int pos, Window* bar) override;
  LResult WindowProc(const Message& message) override;

 private:
  // Reads, shapes by and deletes the composed skin picture; false when it is
  // missing or unreadable.
  bool LoadSkinPicture();
  // What a skinned button's click calls: OnPlayerButton with its name.
  std::function<void(const std::string&)> ButtonReport();
  void CreateButtons();
  void CreateSliders();
  void TakeVisRect();
  void TakeWebLink();
  bool StartPlayer();
  void KeepOnScreen();
  void ChooseVisualAfterSkin(bool eqWasOpen);
  void ShowOptions(CPlayerButton& button);

  CEqDlg eqDlg_{*this};
  CTransport transport_{*this};
  CMixLoader loader_{*this};
  bool timerOn_ = false;
  uint32_t timerId_ = 0;
  std::unique_ptr<MediaControls> media_;
  std::unique_ptr<VisHostSkin> visHost;
  // The buttons of a destroyed window (see OnDestroy).
  std::vector<std::unique_ptr<CPlayerButton>> retiredButtons;
};
