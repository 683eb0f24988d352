/*
 * Turns the loaded skin into the player's main window and routes what the user does there to the
 * transport, the mix loader and the audio engine. The window is shaped from the skin picture
 * first, then gets its controls, then the engine, and last the start-up load, since each stage
 * uses the one before. A change of skin lays the living window out again without making a new
 * engine. Play state is shared through fields of theApp, which the host interfaces here read and
 * write for the engine, the play list and the mix. Teardown detaches the play list and stops the
 * engine before the objects they use go.
 */
#include "player/shell/CDtPlayerDlg.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/BmpFile.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/audio/XaudioException.h"
#include "player/shell/CAlertDlg.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/COptions.h"
#include "player/shell/CPlayerButton.h"
#include "player/shell/MediaControls.h"
#include "player/shell/TickTrace.h"
#include "player/skin/RegionFromBitmap.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/FeedbackModuleInit.h"
#include "player/vis/VisHost.h"
#include "player/vis/VisHostSkin.h"

namespace {

// Positions in buttonNames, in the skin's buttonRects and in buttons, not control ids; ControlIdOf
// turns them into ids.
constexpr int kButtonPause = 2;
constexpr int kButtonStop = 1;
constexpr int kButtonPlay = 3;
constexpr char kPauseText[] = "&c";
constexpr char kStopText[] = "&v";
constexpr char kPlayText[] = "&x";
constexpr char kIconFile[] = "res/icon.bmp";
constexpr uint32_t kControlStyle = kStyleVisible | kStyleTabStop;

// The three transport buttons have fixed ids, the others count up from kIdFirstButton: index 0
// gives 1860 and index 4 gives 1864, but index 3 (play) gives 1033.
int ControlIdOf(int index) {
  switch (index) {
    case kButtonPlay:
      return CDtPlayerDlg::kIdPlay;
    case kButtonPause:
      return CDtPlayerDlg::kIdPause;
    case kButtonStop:
      return CDtPlayerDlg::kIdStop;
    default:
      return CDtPlayerDlg::kIdFirstButton + index;
  }
}

const char* WindowTextOf(int index) {
  switch (index) {
    case kButtonPlay:
      return kPlayText;
    case kButtonPause:
      return kPauseText;
    case kButtonStop:
      return kStopText;
    default:
      return buttonNames[index];
  }
}

// The skin's folder, with the slash added so that file names can be appended. It is not the folder
// that this class's WorkingFolder returns, which is the song's.
std::string CurrentFolder() {
  return theApp.skin.WorkingFolder() + "/";
}

}  // namespace

CDtPlayerDlg::CDtPlayerDlg()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, kWindowText, 0}) {
  Result<Surface> loaded = ReadBmpFile(theApp.ProgramFolder() + kIconFile);
  // An icon that cannot be read is no error: icon stays empty and OnInitDialog then leaves the
  // window's icons alone.
  if (loaded) icon = loaded.take();
  mix = std::make_unique<CKvmData>(*this, theApp.skin);
  // The equalizer's picture buttons have no name; their clicks reach this
  // window all the same, and match none of its buttons.
  eqDlg_.resetButton.onClick = eqDlg_.exitButton.onClick = ButtonReport();
}

// The callback holds a bare this, so it may only be given to objects that this window owns, as it
// does with its buttons and the equalizer dialog.
std::function<void(const std::string&)> CDtPlayerDlg::ButtonReport() {
  return [this](const std::string& name) { OnPlayerButton(name); };
}

// Destroy has to run here: once the base destructor is reached, a virtual call no longer arrives
// at this class's OnDestroy, and the members it works on are gone.
CDtPlayerDlg::~CDtPlayerDlg() {
  Destroy();
}

// --- building from the skin

bool CDtPlayerDlg::LoadSkinPicture() {
  const std::string path = CurrentFolder() + CSkin::kSkinPictureFile;
  Result<Surface> picture = ReadBmpFile(path);
  // After a failed read skinBitmap and windowRegion keep what they held, so ApplySkin, which
  // ignores the result, goes on with the former picture and size. The file is deleted either way.
  if (picture) {
    skinBitmap = picture.take();
    std::unique_ptr<Region> outline = RegionFromBitmap(&skinBitmap, kSkinTransparentKey, true);
    if (outline) {
      windowRegion = *outline;
      SetRegion(windowRegion);
    }
  }
  // The picture is a working file: it goes once read, and a missing one ends
  // the operation, as a failed delete would.
  return unlink(path.c_str()) == 0 && picture;
}

bool CDtPlayerDlg::OnCreate() {
  if (!LoadSkinPicture()) return false;
  theApp.skin.windowWidth = skinBitmap.width();
  theApp.skin.windowHeight = skinBitmap.height();
  return true;
}

void CDtPlayerDlg::CreateButtons() {
  // The old window's buttons can go now, because a new window is being made and no click handler
  // of the old one is still running.
  retiredButtons.clear();
  for (int i = 0; i < kSkinButtonCount; ++i) {
    auto button = std::make_unique<CPlayerButton>();
    button->name = buttonNames[i];
    button->commandId = ControlIdOf(i);
    button->onClick = ButtonReport();
    button->CreateChild(this, button->commandId, theApp.skin.buttonRects[i], button->name,
                        kControlStyle);
    button->LoadSkinBitmaps(this, CurrentFolder() + button->name);
    button->Move(theApp.skin.buttonRects[i]);
    if (i == kButtonPause || i == kButtonStop || i == kButtonPlay) button->SetText(WindowTextOf(i));
    // Added in index order, so that buttons[i] belongs to buttonNames[i] and buttonRects[i];
    // OnInitDialog and ApplySkin index by that rule.
    buttons.push_back(std::move(button));
  }
}

void CDtPlayerDlg::TakeVisRect() {
  // The rectangle is loaded once, so the four numbers come from the same one even if it is
  // replaced meanwhile. Left 20, top 30, right 340, bottom 270 gives 20, 30, 320 and 240.
  const Rect vis = theApp.skin.visRect.load();
  theApp.skin.visLeft = vis.left;
  theApp.skin.visTop = vis.top;
  theApp.skin.visWidth = vis.Width();
  theApp.skin.visHeight = vis.Height();
}

// ApplySkin creates both sliders again with the same ids, styles and ranges, so a change here has
// to be made there too.
void CDtPlayerDlg::CreateSliders() {
  posSlider.CreateChild(this, kIdPosSlider, theApp.skin.posSliderRect, "", kControlStyle);
  posSlider.SetRange(0, kPosRange, false);
  volSlider.CreateChild(this, kIdVolSlider, theApp.skin.volSliderRect, "", kControlStyle);
  volSlider.SetRange(0, kVolRange, false);
}

void CDtPlayerDlg::TakeWebLink() {
  webLinkRect = theApp.skin.webLinkRect;
  // A skin with an empty link rectangle has no link: OnNcHitTest and OnLButtonUp then ignore the
  // rectangle.
  webLinkValid = webLinkRect.Width() > 0 && webLinkRect.Height() > 0;
}

bool CDtPlayerDlg::OnInitDialog() {
  transport_.ClearMute();
  theApp.ReadPlacement();
  CreateButtons();
  TakeVisRect();
  visWnd.CreateChild(this, kIdVisWindow, theApp.skin.visRect.load(), "", kStyleVisible);
  CreateSliders();
  // Hidden at first, although its style makes it visible; ApplySkin likewise shows it only while
  // theApp.volumeLive is set.
  volSlider.Show(false);
  alwaysOnTop = true;
  // The base version is called because this class's own SetTopmost would also show the window,
  // which is still being built.
  Window::SetTopmost(true);
  SetPosition(windowRect.left, windowRect.top);
  for (int i : {kButtonPlay, kButtonPause, kButtonStop}) buttons[i]->Enable(false);
  TakeWebLink();
  SetText(kWindowText);
  timerOn_ = false;
  if (!icon.empty()) SetIcons(icon, icon);
  if (!StartPlayer()) {
    // The status is set before the dialog ends, so that the program's exit tells of the engine.
    // media_ is still null here, which PlayerChanged allows for.
    theApp.exitStatus = AppExit::kEngineFailed;
    EndDialog(0);
    return false;
  }
  // lastVisual indexes kVisualNames just below, so a value outside 0 to 6 is replaced first: both
  // -1 and 7 become 1.
  if (theApp.lastVisual < 0 || theApp.lastVisual > 6) theApp.lastVisual = 1;
  visualIndex = theApp.lastVisual;
  player->SetFeedbackHandlerName(kVisualNames[theApp.lastVisual]);
  Move(windowRect);
  Invalidate();
  // Before the start-up load, which waits for the converter: the desktop
  // shows the player while it loads.
  media_ = std::make_unique<MediaControls>(*this);
  media_->SkinChanged();
  loader_.StartupLoad();
  media_->Refresh();
  return true;
}

bool CDtPlayerDlg::StartPlayer() {
  // The visualizations read the skin through the host; it must be in place
  // before the engine starts its feedback.
  visHost = std::make_unique<VisHostSkin>(theApp.skin);
  SetVisHost(visHost.get());
  try {
    player = std::make_unique<CAudioPlayer>(*this);
  } catch (const XaudioException&) {
    // Leaves player null and the play list without host or engine; the visualization host already
    // set is taken back by OnDestroy.
    return false;
  }
  theApp.playList.SetHost(this);
  theApp.playList.SetEngine(this);
  return true;
}

bool CDtPlayerDlg::LoadMix(const std::string& path) {
  return loader_.LoadMix(path);
}

// Pushes windowRect back inside the screen and gives it the skin's size. On a screen 1920 wide, a
// 480 wide window at left 1600 moves to 1440 and ends at 1920. The right and bottom checks come
// last and win, so a window 2000 wide gets left -80.
void CDtPlayerDlg::KeepOnScreen() {
  const Point screen = theApp.ScreenSize();
  const int w = theApp.skin.windowWidth, h = theApp.skin.windowHeight;
  if (windowRect.left < 0) windowRect.left = 0;
  if (windowRect.left + w > screen.x) windowRect.left = screen.x - w;
  if (windowRect.top < 0) windowRect.top = 0;
  if (windowRect.top + h > screen.y) windowRect.top = screen.y - h;
  windowRect.right = windowRect.left + w;
  windowRect.bottom = windowRect.top + h;
}

// Works on the living window, hidden while its parts change. The button objects are kept and only
// get new pictures and places, so pointers from FindButton and a button's running click handler
// stay valid; the sliders are made anew.
void CDtPlayerDlg::ApplySkin() {
  const bool eqWasOpen = eqOpen;
  if (eqWasOpen) ToggleEq();
  Show(false);
  LoadSkinPicture();
  theApp.ReadPlacement();
  theApp.skin.windowWidth = skinBitmap.width();
  theApp.skin.windowHeight = skinBitmap.height();
  // Needs the new picture's width and height set just above, because the position read from the
  // settings may not suit the new size.
  KeepOnScreen();
  Move(windowRect);
  posSlider.Destroy();
  volSlider.Destroy();
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    CPlayerButton& button = *buttons[i];
    button.FreeSkinBitmaps();
    button.LoadSkinBitmaps(this, CurrentFolder() + button.name);
    button.Move(theApp.skin.buttonRects[i]);
  }
  TakeWebLink();
  volSlider.CreateChild(this, kIdVolSlider, theApp.skin.volSliderRect, "", kControlStyle);
  volSlider.SetRange(0, kVolRange, false);
  TakeVisRect();
  visWnd.Move(theApp.skin.visRect.load());
  posSlider.CreateChild(this, kIdPosSlider, theApp.skin.posSliderRect, "", kControlStyle);
  posSlider.SetRange(0, kPosRange, false);
  // The new slider is visible by its style and has lost the old thumb's position, so it is shown
  // or hidden again here, and the engine is asked for the volume when it is live.
  if (theApp.volumeLive) {
    volSlider.Show(true);
    if (player) player->RequestOutputVolume();
  } else {
    volSlider.Show(false);
  }
  ChooseVisualAfterSkin(eqWasOpen);
  Invalidate();
  Show(true);
  if (media_) media_->SkinChanged();
}

// With a mix current, the canned visual is forced and the equalizer stays closed. Otherwise
// visualIndex is taken back if it lies below kCannedVisual; if it does not, lastVisual stays,
// unless it is itself at or above kCannedVisual, when it becomes 2. The equalizer is reopened only
// in this second case.
void CDtPlayerDlg::ChooseVisualAfterSkin(bool eqWasOpen) {
  if (theApp.playList.CurrentIsMix()) {
    theApp.lastVisual = kCannedVisual;
  } else {
    if (visualIndex < kCannedVisual) theApp.lastVisual = visualIndex;
    if (theApp.lastVisual >= kCannedVisual) theApp.lastVisual = 2;
    if (eqWasOpen) ToggleEq();
  }
  if (player) player->SetFeedbackHandlerName(kVisualNames[theApp.lastVisual]);
}

// --- painting, shape, dragging

bool CDtPlayerDlg::OnEraseBkgnd(Canvas& canvas) {
  if (skinBitmap.empty()) return Dialog::OnEraseBkgnd(canvas);
  canvas.Blit(skinBitmap, 0, 0);
  return true;
}

// Answering Caption lets the window system drag the window by that point. The link area must
// answer Client, or its clicks would not reach OnLButtonUp.
HitTest CDtPlayerDlg::OnNcHitTest(Point screen) {
  if (!webLinkValid) return HitTest::Caption;
  const Point p = ScreenToClient(screen);
  return webLinkRect.Contains(p.x, p.y) ? HitTest::Client : HitTest::Caption;
}

void CDtPlayerDlg::OnLButtonUp(Point p, unsigned keys) {
  if (webLinkValid && webLinkRect.Contains(p.x, p.y)) OpenWebLink();
  Dialog::OnLButtonUp(p, keys);
}

void CDtPlayerDlg::SetTopmost(bool flag) {
  alwaysOnTop = flag;
  Window::SetTopmost(flag);
  Show(true);
}

// Null for an unknown name and also once OnDestroy has emptied the list, so callers test the
// result.
CPlayerButton* CDtPlayerDlg::FindButton(const std::string& name) const {
  for (const auto& button : buttons)
    if (button->name == name) return button.get();
  return nullptr;
}

void CDtPlayerDlg::OpenWebLink() {
  const std::string iniPath = theApp.ProgramFolder() + kIniName;
  CAlertDlg alert;
  // The page is looked up and opened only after OK; any other answer leaves without effect.
  if (alert.DoModal(this) != kIdOk) return;
  const std::string page =
      IniFile::GetProfileString(kIniSection, kIniKey, kDefaultWebPage, iniPath);
  Process::OpenUrl(page);
}

// --- buttons

void CDtPlayerDlg::OnPlayerButton(const std::string& name) {
  // Returns right after the first match, because a handler can end the window and OnDestroy then
  // empties the list being walked. A name that matches no button does nothing, not even
  // PlayerChanged.
  for (const auto& button : buttons) {
    if (button->name != name) continue;
    if (name == "EXIT") {
      EndDialog(0);
    } else if (name == "MIN") {
      Minimize();
    } else if (name == "OPT") {
      ShowOptions(*button);
    } else if (name == "EQ") {
      ToggleEq();
    } else if (name == "MUTE") {
      transport_.ToggleMute(*button);
    } else if (name == "OPEN") {
      loader_.BrowseMix();
    } else if (name == "STOP") {
      transport_.OnStop();
    } else if (name == "PAUSE") {
      transport_.OnPause(*button);
    } else if (name == "PLAY") {
      transport_.OnPlay();
    }
    PlayerChanged();
    return;
  }
}

void CDtPlayerDlg::ShowOptions(CPlayerButton& button) {
  // The button looks pressed for as long as the options are open. It can still be unlatched
  // afterwards even if the skin changed or the window went meanwhile, since ApplySkin keeps the
  // objects and OnDestroy sets them aside.
  button.Latch();
  theApp.optionsAnchor = button.ScreenRect();
  COptions options;
  options.DoModal(this);
  button.Unlatch();
}

void CDtPlayerDlg::ToggleEq() {
  if (eqOpen) {
    eqDlg_.Close();
    return;
  }
  // The dialog sets eqOpen and latches EQ itself, and undoes both when its
  // window goes; while its window exists it is the open dialog (eqDialog).
  eqDlg_.CreateModeless(this);
}

// --- sliders, timer, messages

void CDtPlayerDlg::OnVScroll(int code, int pos, Window* bar) {
  (void)code, (void)pos;
  if (bar == &volSlider) transport_.OnVolumeScroll();
}

void CDtPlayerDlg::OnHScroll(int code, int pos, Window* bar) {
  if (bar == &posSlider) transport_.OnPositionScroll(code, pos);
}

void CDtPlayerDlg::OnTimer(uint32_t id) {
  if (!timerOn_ || id != timerId_) return;
  // The timer keeps running while the song is paused or stopped; its ticks are simply dropped
  // until the engine plays again with a mix loaded.
  if (!player || player->lastState != AudioEngine::kPlaying || !theApp.mixLoaded) return;
  if (!CurrentCanned()) return;
  if (theApp.songEnded) {
    KillTimer(timerId_);  // timerOn stays set, as the song's end ends the window anyway
    return;
  }
  TickTrace::Get().Mark("tick");
  mix->Tick();
}

LResult CDtPlayerDlg::WindowProc(const Message& message) {
  switch (message.id) {
    case kMsgAddSong:
      // lParam carries a pointer to a null-terminated string, which must still exist when the
      // message is handled; null is ignored.
      if (message.lParam) theApp.playList.AddSong(reinterpret_cast<const char*>(message.lParam));
      return 0;
    case kMsgRestoreSkin:
      // Reset before ApplySkin, because ChooseVisualAfterSkin asks the play list whether its
      // current entry is a mix. If the saved skin does not load, the window keeps its present
      // look.
      theApp.playList.current = 0;
      theApp.skin.Select(mix->savedSkinName);
      if (theApp.skin.Load()) ApplySkin();
      return 0;
    case kMsgQuit:
      EndDialog(0);
      return 0;
    case kMsgChoose:
      // The same conditions as for dropped files: a request that arrives while OPEN or the whole
      // window is disabled is dropped, not kept for later.
      if (const CPlayerButton* open = FindButton("OPEN"); open && open->enabled() && enabled())
        OnPlayerButton("OPEN");
      return 0;
    case kMsgMedia:
      // May end the window (Quit): nothing of it is touched afterwards.
      if (media_) media_->RunCommands();
      return 0;
    default: {
      const LResult result = Dialog::WindowProc(message);
      // Runs after every message not handled above, so the media controls follow changes without
      // each handler reporting them. If the message destroyed the window, media_ is null and
      // nothing happens.
      PlayerChanged();
      return result;
    }
  }
}

// --- end

void CDtPlayerDlg::OnDestroy() {
  // Goes first, so that a PlayerChanged call during the rest of the teardown finds no media
  // controls to refresh.
  media_.reset();
  if (timerOn_) KillTimer(timerId_);
  // Taken while the window still has a place on the screen, so the last position outlives it.
  windowRect = ScreenRect();
  // The button whose click ends this window (EXIT) is still in its own
  // handler: the objects are kept aside until the window is made again or
  // this object goes.
  for (auto& button : buttons) button->Destroy();
  retiredButtons = std::move(buttons);
  buttons.clear();
  // The play list holds pointers to this window, so they are cleared before the engine behind them
  // goes.
  theApp.playList.SetHost(nullptr);
  theApp.playList.SetEngine(nullptr);
  if (player) {
    player->Stop();
    player->CloseInput();
  }
  if (eqDlg_.created()) eqDlg_.Destroy();
  player.reset();
  // The reverse of StartPlayer: the engine is gone by now, so no feedback can still ask the host
  // for the skin.
  SetVisHost(nullptr);
  visHost.reset();
}

void CDtPlayerDlg::StopMix() {
  // Cleared first, so that whatever asks during the following steps already sees no mix. The timer
  // and the engine are stopped before the mix data is emptied.
  theApp.mixLoaded = false;
  if (player) player->Stop();
  if (timerOn_) KillAnimationTimer();
  theApp.playList.ClearList();
  mix->Clear();
}

// --- the host interfaces

void CDtPlayerDlg::SetSongEnded(bool ended) {
  theApp.songEnded = ended;
}

void CDtPlayerDlg::SetVolumeLive(bool live) {
  theApp.volumeLive = live;
}

int CDtPlayerDlg::LastVisual() const {
  return theApp.lastVisual;
}

void CDtPlayerDlg::PlayerChanged() {
  if (media_) media_->Refresh();
}

bool CDtPlayerDlg::mixLoaded() const {
  return theApp.mixLoaded;
}

void CDtPlayerDlg::SetMixLoaded(bool loaded) {
  theApp.mixLoaded = loaded;
}

int CDtPlayerDlg::lastState() const {
  // Without an engine the state reads as 0.
  return player ? player->lastState : 0;
}

std::string CDtPlayerDlg::wavPath() const {
  return mix->wavPath;
}

void CDtPlayerDlg::ShowLoading(const std::string& text, int seconds) {
  theApp.ShowLoading(text, seconds);
  TickTrace::Get().Mark("loading-end");
}

bool CDtPlayerDlg::songEnded() const {
  return theApp.songEnded;
}

std::string CDtPlayerDlg::WorkingFolder() const {
  std::string folder = theApp.WorkingFolder();
  // Drops the closing slash: "/a/b/" becomes "/a/b", while "/" and an empty folder stay as they
  // are.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void CDtPlayerDlg::OpenInput(const std::string& path) {
  if (player) player->OpenInput(path.c_str());
}

void CDtPlayerDlg::Play() {
  if (player) player->Play();
}

// --- what the pieces share

void CDtPlayerDlg::SetAnimationTimer() {
  // If the timer cannot be set, timerOn_ keeps its value and timerId_ is not touched, so TimerOn
  // does not report a timer that was never started.
  if (SetTimer(kIdtPlayer, kTickMs)) {
    timerId_ = kIdtPlayer;
    timerOn_ = true;
  }
}

void CDtPlayerDlg::KillAnimationTimer() {
  KillTimer(timerId_);
  timerOn_ = false;
}

// Names that match no button are passed over silently.
void CDtPlayerDlg::EnableButtons(std::initializer_list<const char*> names, bool enable) {
  for (const char* name : names)
    if (CPlayerButton* button = FindButton(name)) button->Enable(enable);
}

void CDtPlayerDlg::OnDropFiles(const std::vector<std::string>& paths) {
  const CPlayerButton* open = FindButton("OPEN");
  if (!open || !open->enabled() || !enabled()) return;
  OpenMixes(paths);
}

void CDtPlayerDlg::Raise() {
  // A minimized window is restored before it is shown and brought forward; one that is not
  // minimized skips that step.
  if (minimized()) Restore();
  Show(true);
  BringToFront();
  WindowSystem::Get().SetActiveWindow(this);
}
