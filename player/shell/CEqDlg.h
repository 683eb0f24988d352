// CEqDlg: the equalizer and balance dialog, a small borderless tool window
// beside the main window with a balance slider, eight band sliders, an enable
// box and the picture buttons EXIT and RESET. Every change goes to the audio
// engine at once; when it opens it asks the engine for its equalizer and
// balance, whose answers the player object hands it as an EqualizerView (the
// main window's eqDialog is this dialog while its window is open). Nothing is
// saved.
//
// One object lives for the whole run; its window exists only while the dialog
// is open (the main window's ToggleEq creates it modelessly, EXIT, Enter or
// ToggleEq destroy it). Esc is RESET: it flattens the bands and keeps the
// dialog open.
//
// Thread contract: user-interface thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/window/CheckBox.h"
#include "platform/window/Dialog.h"
#include "platform/window/StaticText.h"
#include "platform/window/Trackbar.h"
#include "player/audio/EqualizerView.h"
#include "player/engine/EngineNotification.h"
#include "player/shell/CPlayerButton.h"

class CAudioPlayer;
class CDtPlayerDlg;

class CEqDlg : public Dialog, public EqualizerView {
 public:
  // Template 133, in dialog units. The template's own size is not part of the
  // control table; it leaves the frames' 6-unit margin on every side.
  static constexpr int kTemplateId = 133;
  static constexpr int kTemplateWidth = 170;
  static constexpr int kTemplateHeight = 166;

  // Control ids.
  static constexpr int kIdBalanceText = 1071;
  static constexpr int kIdBalance = 1015;
  static constexpr int kIdFirstBand = 1017;
  static constexpr int kBandCount = 8;
  static constexpr int kIdEnable = 1025;
  static constexpr int kIdExit = kIdOk;
  static constexpr int kIdReset = kIdCancel;

  // Texts (string table entries 5 and 6) and the picture buttons' captions.
  static constexpr char kBalanceText[] = "Balance";
  static constexpr char kEnableText[] = "EQ";
  static constexpr char kExitCaption[] = "EXIT";
  static constexpr char kResetCaption[] = "RESET";
  // The resource pictures of a button: caption + suffix + ".bmp", by slot.
  static constexpr std::array<const char*, BitmapButton::kSlotCount> kPictureSuffixes = {"U", "D",
                                                                                         "F", "X"};
  // The name its saved position is read under.
  static constexpr char kWindowName[] = "EQ";
  // The main window's button this dialog holds pressed while it is open.
  static constexpr char kEqButtonName[] = "EQ";

  // Slider ranges: balance 0 (left) ... 100 (right); a band's position is
  // its negated gain, so pushing a vertical slider up raises the band.
  static constexpr int kBalanceMin = 0;
  static constexpr int kBalanceMax = 100;
  static constexpr int kBalanceCentre = 50;
  static constexpr int kBandMin = -100;
  static constexpr int kBandMax = 100;

  // The 32 bands of a channel fed by each slider, left to right.
  struct BandGroup {
    int first;
    int count;
  };
  static constexpr int kBandsPerChannel = kEqualizerTableSize / 2;
  static constexpr std::array<BandGroup, kBandCount> kBandGroups = {
      {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {6, 2}, {8, 6}, {14, 6}, {20, 12}}};

  // The corner squares left out of the picture buttons' drawing.
  static constexpr int kButtonCorner = 2;

  // The dialog stands beside `main`, latches its EQ button while open and
  // sends its changes to main's player; `main` owns it and outlives it.
  explicit CEqDlg(CDtPlayerDlg& main);
  ~CEqDlg() override;

  // The table the sliders make: each band is the negated position of its
  // slider; the right channel's half copies the left's.
  EqualizerTable BandTable() const;

  // The dialog's OK action (EXIT, Enter): destroys the window.
  void Close() { OnOK(); }

  // EqualizerView. A table ticks the box and puts each band slider at the
  // negated gain of its group's first band; none clears the box and leaves
  // the sliders. The balance slider takes the balance's low byte.
  void OnEqualizer(const int8_t* table) override;
  void OnOutputBalance(int32_t balance) override;
  // The output went live (shown and enabled) or quiet (hidden, disabled).
  void ShowBalance(bool live);

  // The buttons draw their pictures clipped at the corners; one whose
  // picture is missing draws a plain face with its caption.
  void OnDrawItem(DrawItemInfo& info) override;

  StaticText balanceFrame{StaticText::Kind::EtchedFrame};
  StaticText eqFrame{StaticText::Kind::EtchedFrame};
  StaticText balanceText{StaticText::Kind::Centre};
  Trackbar balance{Trackbar::Orientation::Horizontal, Trackbar::Ticks::Both};
  std::array<std::unique_ptr<Trackbar>, kBandCount> bands;
  CheckBox enable;
  CPlayerButton resetButton;
  CPlayerButton exitButton;
  // Under each band its frequency; + and − beside the bands' top and bottom.
  std::array<std::unique_ptr<StaticText>, kBandCount> bandLabels;
  StaticText plusMark{StaticText::Kind::Centre};
  StaticText minusMark{StaticText::Kind::Centre};
  // A band slider's label: the middle frequency of its bands ("4.9k").
  static std::string BandLabel(int slider);

 protected:
  bool OnInitDialog() override;
  // RESET and Esc.
  void OnCancel() override;
  bool OnCommand(int id, int code, Window* control) override;
  void OnHScroll(int code, int pos, Window* bar) override;
  void OnVScroll(int code, int pos, Window* bar) override;
  // The whole window drags it; the controls still take their own clicks.
  HitTest OnNcHitTest(Point screen) override;
  void OnDestroy() override;
  // Ctrl+D changed every window's size: beside the main window again.
  void OnScaleChanged() override;

 private:
  void CreateControls();
  void CreateBandLabels();
  void LoadPictures(CPlayerButton& button);
  void InitBalance();
  void InitBands();
  void Place();
  void PlaceBesideMain();
  void ApplyEqualizer();
  void ApplyBalance(Window* bar);
  static void DrawPlainButton(DrawItemInfo& info);
  // The main window's player, or null.
  CAudioPlayer* Player();

  CDtPlayerDlg& main_;
};
