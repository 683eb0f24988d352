#include "player/shell/CEqDlg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/BmpFile.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/engine/AudioEngine.h"
#include "player/engine/Equalizer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/skin/RegionFromBitmap.h"

namespace {

// Template 133's controls, in dialog units: left, top, width, height.
constexpr Rect kBalanceFrameDu{6, 4, 158, 30};
constexpr Rect kEqFrameDu{6, 38, 158, 124};
constexpr Rect kBalanceTextDu{34, 8, 96, 8};
constexpr Rect kBalanceDu{19, 15, 130, 12};
// The band sliders are 8 units shorter than the template's 88, so that the
// frequency labels under them stay above the picture buttons.
constexpr int kFirstBandX = 13, kBandStepX = 18, kBandY = 42, kBandW = 12, kBandH = 80;
// A band's label: as wide as the step between bands, one text line high.
constexpr int kLabelHeight = 13;
constexpr Rect kEnableDu{14, 140, 50, 10};
constexpr Rect kResetDu{106, 134, 23, 20};
constexpr Rect kExitDu{134, 134, 23, 20};
// The template's own texts; the string table replaces them at initialisation.
constexpr char kTemplateBalanceText[] = "Balance";
constexpr char kTemplateEnableText[] = "Enable EQ";

// The template's rectangles hold width and height in right and bottom.
Rect Pixels(const Rect& du) {
  return Dialog::UnitsToPixels(du.left, du.top, du.right, du.bottom);
}

constexpr uint32_t kControl = kStyleVisible | kStyleTabStop;

}  // namespace

CEqDlg::CEqDlg(CDtPlayerDlg& main)
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, "",
                            kStyleBorder | kStyleToolWindow}),
      main_(main) {
  for (auto& band : bands)
    band = std::make_unique<Trackbar>(Trackbar::Orientation::Vertical, Trackbar::Ticks::Both);
  for (auto& label : bandLabels) label = std::make_unique<StaticText>(StaticText::Kind::Centre);
}

// Once the base destructor runs, virtual calls no longer reach CEqDlg::OnDestroy, so the window
// has to go while this object is still whole.
CEqDlg::~CEqDlg() {
  // Here the destroy hook still runs, so the main window is told even when
  // the object goes with its window open.
  Destroy();
}

CAudioPlayer* CEqDlg::Player() {
  return main_.player.get();
}

// --- opening

bool CEqDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CreateControls();
  balanceText.SetText(kBalanceText);
  enable.SetText(kEnableText);
  LoadPictures(resetButton);
  LoadPictures(exitButton);
  InitBalance();
  if (CAudioPlayer* player = Player()) player->RequestEqualizer();
  InitBands();
  Place();
  main_.eqOpen = true;
  if (CPlayerButton* eq = main_.FindButton(kEqButtonName)) eq->Latch();
  return true;
}

void CEqDlg::CreateControls() {
  balanceFrame.CreateChild(this, 0, Pixels(kBalanceFrameDu), "", kStyleVisible);
  eqFrame.CreateChild(this, 0, Pixels(kEqFrameDu), "", kStyleVisible);
  // The label ends where the slider begins, so the slider's focus frame
  // stays clear of the word.
  Rect text = Pixels(kBalanceTextDu);
  const int overlap = text.bottom - Pixels(kBalanceDu).top;
  if (overlap > 0) text = Rect{text.left, text.top - overlap, text.right, text.bottom - overlap};
  balanceText.CreateChild(this, kIdBalanceText, text, kTemplateBalanceText, kStyleVisible);
  balance.CreateChild(this, kIdBalance, Pixels(kBalanceDu), "", kControl);
  for (int i = 0; i < kBandCount; ++i) {
    const Rect du{kFirstBandX + kBandStepX * i, kBandY, kBandW, kBandH};
    bands[i]->CreateChild(this, kIdFirstBand + i, Pixels(du), "", kControl);
  }
  CreateBandLabels();
  enable.CreateChild(this, kIdEnable, Pixels(kEnableDu), kTemplateEnableText, kControl);
  resetButton.CreateChild(this, kIdReset, Pixels(kResetDu), kResetCaption, kControl);
  exitButton.CreateChild(this, kIdExit, Pixels(kExitDu), kExitCaption, kControl);
}

std::string CEqDlg::BandLabel(int slider) {
  // The middle of the slider's bands on the engine's logarithmic scale, to
  // two figures: 20, 25, ... 700, 4.9k.
  const BandGroup g = kBandGroups[slider];
  const double hz =
      std::sqrt(Equalizer::CentreHz(g.first) * Equalizer::CentreHz(g.first + g.count - 1));
  const int digits = static_cast<int>(std::floor(std::log10(hz))) + 1;
  const double unit = std::pow(10.0, std::max(0, digits - 2));
  const long rounded = std::lround(std::round(hz / unit) * unit);
  if (rounded < 1000) return std::to_string(rounded);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, rounded < 10000 ? "%.1fk" : "%.0fk", rounded / 1000.0);
  return buffer;
}

void CEqDlg::CreateBandLabels() {
  const int step = Pixels(Rect{kBandStepX, 0, 0, 0}).left;
  for (int i = 0; i < kBandCount; ++i) {
    const Rect band = bands[i]->rect();
    const int middle = (band.left + band.right) / 2;
    bandLabels[i]->CreateChild(
        this, 0,
        Rect{middle - step / 2, band.bottom, middle + step - step / 2, band.bottom + kLabelHeight},
        BandLabel(i), kStyleVisible);
  }
  // + beside the top of the first band's channel, − beside its bottom.
  const Rect first = bands[0]->rect();
  const int top = first.top + Trackbar::kThumbLength / 2 + Trackbar::kMargin;
  const int bottom = first.bottom - Trackbar::kThumbLength / 2 - Trackbar::kMargin - 1;
  const int left = Pixels(kEqFrameDu).left + 2;
  plusMark.CreateChild(
      this, 0,
      Rect{left, top - kLabelHeight / 2, first.left, top + kLabelHeight - kLabelHeight / 2}, "+",
      kStyleVisible);
  minusMark.CreateChild(
      this, 0,
      Rect{left, bottom - kLabelHeight / 2, first.left, bottom + kLabelHeight - kLabelHeight / 2},
      "\u2212", kStyleVisible);
}

void CEqDlg::LoadPictures(CPlayerButton& button) {
  // The program's own pictures, not a skin's working files: they stay.
  const std::string prefix = theApp.ResourceFolder() + button.text();
  button.FreeBitmaps();
  for (int slot = 0; slot < BitmapButton::kSlotCount; ++slot) {
    Result<Surface> picture = ReadBmpFile(prefix + kPictureSuffixes[slot] + ".bmp");
    if (picture) button.SetBitmap(static_cast<BitmapButton::Slot>(slot), picture.take());
  }
  // Around the cap the pictures hold the key colour: the dialog's face shows there.
  button.SetKeyColour(kSkinTransparentKey);
  button.SizeToContent();
}

void CEqDlg::InitBalance() {
  const bool live = theApp.volumeLive;
  balance.Enable(live);
  balance.Show(live);
  if (live) {
    if (CAudioPlayer* player = Player()) {
      player->RequestOutputVolume();
      player->RequestOutputVolume();
    }
  }
  // Set whether or not output is live, so a slider shown later in the same opening already has its
  // scale.
  balance.SetRange(kBalanceMin, kBalanceMax, true);
  balance.ClearTics();
  balance.SetTic(kBalanceCentre);
  balance.SetPos(kBalanceCentre, true);
}

void CEqDlg::InitBands() {
  for (auto& band : bands) {
    band->SetRange(kBandMin, kBandMax, true);
    band->ClearTics();
    band->SetTic(0);
    band->SetPos(0, true);
  }
}

void CEqDlg::Place() {
  Rect saved = ScreenRect();
  theApp.ReadWindowPos(kWindowName, saved);
  const Point screen = CDtPlayerApp::ScreenSize();
  const int64_t x = saved.left, y = saved.top;
  const bool usable = x >= 0 && y >= 0 && x + width() <= screen.x && y + height() <= screen.y;
  if (usable) {
    SetPosition(saved.left, saved.top);
    return;
  }
  PlaceBesideMain();
}

void CEqDlg::PlaceBesideMain() {
  CenterOver(nullptr);
  if (main_.created()) {
    Rect dialogRect = ScreenRect();
    theApp.PlaceBeside(*this, main_.ScreenRect(), dialogRect);
  }
}

void CEqDlg::OnScaleChanged() {
  PlaceBesideMain();
}

// --- changes, sent to the engine at once

EqualizerTable CEqDlg::BandTable() const {
  EqualizerTable table{};
  for (int i = 0; i < kBandCount; ++i) {
    // Positions run from -100 to 100, so the negated value fits int8_t. Slider 5 at -40 gives gain
    // 40, written to bands 8 to 13 and to the same bands in the right half.
    const int8_t gain = static_cast<int8_t>(-bands[i]->pos());
    const BandGroup group = kBandGroups[i];
    for (int b = group.first; b < group.first + group.count; ++b) {
      table[b] = gain;
      table[b + kBandsPerChannel] = gain;
    }
  }
  return table;
}

void CEqDlg::ApplyEqualizer() {
  // Recorded before the player is looked up, so the choice is kept even when there is no player.
  theApp.eqEnabled = enable.checked();
  CAudioPlayer* player = Player();
  if (!player) return;
  if (!enable.checked()) {
    // With the box clear the engine gets a null table, while the sliders keep their positions, so
    // ticking it again sends the same curve.
    player->SetEqualizer(nullptr);
    return;
  }
  const EqualizerTable table = BandTable();
  player->SetEqualizer(table.data());
}

void CEqDlg::ApplyBalance(Window* bar) {
  const bool live = theApp.volumeLive;
  balance.Enable(live);
  if (!live) {
    balance.Show(false);
    return;
  }
  // Another bar's scroll only refreshes the enabled state; just this slider's own movement sends a
  // balance.
  if (bar != &balance) return;
  balance.Show(true);
  if (CAudioPlayer* player = Player())
    player->SetOutputVolume(balance.pos(), AudioEngine::kUnchanged, AudioEngine::kUnchanged);
}

void CEqDlg::ShowBalance(bool live) {
  balance.Enable(live);
  balance.Show(live);
}

// --- the engine's answers

void CEqDlg::OnEqualizer(const int8_t* table) {
  enable.SetCheck(table != nullptr);
  if (table == nullptr) return;
  for (int i = 0; i < kBandCount; ++i) bands[i]->SetPos(-table[kBandGroups[i].first], true);
}

void CEqDlg::OnOutputBalance(int32_t value) {
  balance.SetPos(value & 0xFF, true);
}

void CEqDlg::OnCancel() {
  // The bands go to zero first because ApplyEqualizer reads their positions. The enable box and
  // the balance stay as they are, and the base OnCancel is not called, since the window must
  // remain open.
  for (auto& band : bands) band->SetPos(0, true);
  ApplyEqualizer();
}

bool CEqDlg::OnCommand(int id, int code, Window* control) {
  if (id == kIdEnable) {
    if (code == kNotifyClicked) ApplyEqualizer();
    return true;
  }
  // EXIT and RESET carry the standard OK and cancel ids, so the base class handles their clicks.
  return Dialog::OnCommand(id, code, control);
}

void CEqDlg::OnVScroll(int code, int pos, Window* bar) {
  // The arguments are not needed here: BandTable reads every band's own position.
  ApplyEqualizer();
  Dialog::OnVScroll(code, pos, bar);
}

void CEqDlg::OnHScroll(int code, int pos, Window* bar) {
  ApplyBalance(bar);
  Dialog::OnHScroll(code, pos, bar);
}

HitTest CEqDlg::OnNcHitTest(Point screen) {
  (void)screen;
  return HitTest::Caption;
}

// --- drawing

void CEqDlg::OnDrawItem(DrawItemInfo& info) {
  if (info.id != kIdExit && info.id != kIdReset) {
    Dialog::OnDrawItem(info);
    return;
  }
  const Rect r = info.rect;
  // A 24 x 20 button at the origin loses (0,0)-(2,2), (22,0)-(24,2) and the two matching squares
  // at the bottom. The clip also applies to the plain face.
  const int c = kButtonCorner;
  Region clip(r);
  clip.Subtract(Region::FromRects({Rect{r.left, r.top, r.left + c, r.top + c},
                                   Rect{r.right - c, r.top, r.right, r.top + c},
                                   Rect{r.left, r.bottom - c, r.left + c, r.bottom},
                                   Rect{r.right - c, r.bottom - c, r.right, r.bottom}}));
  info.canvas.IntersectClip(clip);
  // This cast holds only while both ids belong to CPlayerButton members.
  auto* button = static_cast<CPlayerButton*>(info.button);
  if (button->PictureFor(info.state) == nullptr) {
    DrawPlainButton(info);
    return;
  }
  Dialog::OnDrawItem(info);
}

void CEqDlg::DrawPlainButton(DrawItemInfo& info) {
  // Without its pictures the button still says what it does.
  const Rect r = info.rect;
  const uint32_t face = Canvas::FaceColour();
  const bool down = (info.state & kItemSelected) != 0;
  info.canvas.FillRect(r, face);
  if (down)
    info.canvas.Draw3dRect(r, Canvas::Darker(face), Canvas::Lighter(face));
  else
    info.canvas.Draw3dRect(r, Canvas::Lighter(face), Canvas::Darker(face));
  const bool disabled = (info.state & kItemDisabled) != 0;
  info.canvas.DrawText(info.button->text(), r, TextAlign::Centre,
                       disabled ? Canvas::Darker(face) : Canvas::TextColour());
}

// --- closing

void CEqDlg::OnDestroy() {
  main_.eqOpen = false;
  if (CPlayerButton* eq = main_.FindButton(kEqButtonName)) eq->Unlatch();
  // As the system does when an owned window goes: its owner becomes active,
  // so the main window's keys work again without a click.
  WindowSystem& system = WindowSystem::Get();
  if (system.active() == this && owner() && owner()->created()) system.SetActiveWindow(owner());
  Dialog::OnDestroy();
}
