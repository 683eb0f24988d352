#include "player/shell/CDtPlayerDlg.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/BmpFile.h"
#include "platform/FileOps.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/WaitCursor.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/audio/XaudioException.h"
#include "player/shell/CAlertDlg.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CFileDlg.h"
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

constexpr int kButtonPause = 2;
constexpr int kButtonStop = 1;
constexpr int kButtonPlay = 3;
constexpr char kPauseText[] = "&c";
constexpr char kStopText[] = "&v";
constexpr char kPlayText[] = "&x";
constexpr char kIconFile[] = "res/icon.bmp";
constexpr uint32_t kControlStyle = kStyleVisible | kStyleTabStop;
// The converter's exit statuses that leave a song to play.
constexpr int kConverterConverted = 0;
constexpr int kConverterDamaged = 6;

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

// The plain test of the design: ".kvm" or ".KVM" anywhere in the path.
bool NamesAMix(const std::string& path) {
  return path.find(".kvm") != std::string::npos || path.find(".KVM") != std::string::npos;
}

std::string CurrentFolder() {
  return theApp.skin.GetSkinsDir() + "/" + CSkin::kWorkingFolder + "/";
}

}  // namespace

CDtPlayerDlg::CDtPlayerDlg()
    : Dialog(DialogTemplate{kTemplateWidth, kTemplateHeight, true, kWindowText, 0}) {
  Result<Surface> loaded = ReadBmpFile(theApp.ProgramFolder() + kIconFile);
  if (loaded) icon = loaded.take();
  mix = std::make_unique<CKvmData>(*this, theApp.skin);
  // The equalizer's picture buttons have no name; their clicks reach this
  // window all the same, and match none of its buttons.
  eqDlg.resetButton.onClick = eqDlg.exitButton.onClick = ButtonReport();
}

std::function<void(const std::string&)> CDtPlayerDlg::ButtonReport() {
  return [this](const std::string& name) { OnPlayerButton(name); };
}

CDtPlayerDlg::~CDtPlayerDlg() {
  Destroy();
}

// --- building from the skin

bool CDtPlayerDlg::LoadSkinPicture() {
  const std::string path = CurrentFolder() + CSkin::kSkinPictureFile;
  Result<Surface> picture = ReadBmpFile(path);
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
    buttons.push_back(std::move(button));
  }
}

void CDtPlayerDlg::TakeVisRect() {
  const Rect vis = theApp.skin.visRect.load();
  theApp.skin.visLeft = vis.left;
  theApp.skin.visTop = vis.top;
  theApp.skin.visWidth = vis.Width();
  theApp.skin.visHeight = vis.Height();
}

void CDtPlayerDlg::CreateSliders() {
  posSlider.CreateChild(this, kIdPosSlider, theApp.skin.posSliderRect, "", kControlStyle);
  posSlider.SetRange(0, kPosRange, false);
  volSlider.CreateChild(this, kIdVolSlider, theApp.skin.volSliderRect, "", kControlStyle);
  volSlider.SetRange(0, kVolRange, false);
}

void CDtPlayerDlg::TakeWebLink() {
  webLinkRect = theApp.skin.webLinkRect;
  webLinkValid = webLinkRect.Width() > 0 && webLinkRect.Height() > 0;
}

bool CDtPlayerDlg::OnInitDialog() {
  muted = false;
  theApp.ReadPlacement();
  CreateButtons();
  TakeVisRect();
  visWnd.CreateChild(this, kIdVisWindow, theApp.skin.visRect.load(), "", kStyleVisible);
  CreateSliders();
  volSlider.Show(false);
  alwaysOnTop = true;
  Window::SetTopmost(true);
  SetPosition(windowRect.left, windowRect.top);
  for (int i : {kButtonPlay, kButtonPause, kButtonStop}) buttons[i]->Enable(false);
  TakeWebLink();
  SetText(kWindowText);
  timerOn = false;
  if (!icon.empty()) SetIcons(icon, icon);
  if (!StartPlayer()) {
    theApp.exitStatus = AppExit::kEngineFailed;
    EndDialog(0);
    return false;
  }
  if (theApp.lastVisual < 0 || theApp.lastVisual > 6) theApp.lastVisual = 1;
  visualIndex = theApp.lastVisual;
  player->SetFeedbackHandlerName(kVisualNames[theApp.lastVisual]);
  Move(windowRect);
  Invalidate();
  // Before the start-up load, which waits for the converter: the desktop
  // shows the player while it loads.
  media = std::make_unique<MediaControls>(*this);
  media->SkinChanged();
  StartupLoad();
  media->Refresh();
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
    return false;
  }
  theApp.playList.SetHost(this);
  theApp.playList.SetEngine(this);
  return true;
}

void CDtPlayerDlg::StartupLoad() {
  if (!NamesAMix(theApp.cmdLine)) return;
  if (LoadMix(theApp.cmdLine)) {
    WaitCursor wait;
    EnterMixMode();
    SetAnimationTimer();
  }
  theApp.playList.current = 0;
  if (theApp.playList.songCount() < 1) return;
  // The first entry was added before its song existed: its path is empty,
  // which reopens the converted song that LoadMix opened.
  player->OpenInput(theApp.playList.CurrentPath().c_str());
  theApp.mixLoaded = true;
  theApp.volumeLive = true;
  volSlider.Show(true);
  player->RequestOutputVolume();
  volSlider.Enable(true);
  player->Play();
  EnableButtons({"PLAY", "PAUSE", "STOP"}, true);
}

void CDtPlayerDlg::EnterMixMode() {
  player->SetFeedbackHandlerName(kVisualNames[kCannedVisual]);
  theApp.lastVisual = kCannedVisual;
  EnableButtons({"OPEN", "OPT", "VIS"}, false);
  posSlider.Enable(false);
}

bool CDtPlayerDlg::LoadMix(const std::string& path) {
  WaitCursor wait;
  if (!mix->OpenMix(path)) return false;
  theApp.playList.ClearList();
  theApp.playList.AddSong(path);
  mix->InstallSkin();
  CenterOver(nullptr);
  windowRect = rect();
  // Why the song could not be written (a full disk) is part of the message.
  if (!mix->ExtractSong()) return AbandonLoad(kSongFailedText, mix->lastError());
  mix->LoadCues();
  mix->LoadStamps();
  mix->CloseMix();
  if (!WaitForSong()) return AbandonLoad(kSongFailedText);
  if (!FileOps::Delete(mix->songPath)) return AbandonLoad(kMixFailedText);
  player->OpenInput(mix->wavPath.c_str());
  theApp.playList.AddSong(path);
  theApp.volumeLive = true;
  volSlider.Show(true);
  volSlider.Enable(true);
  player->RequestOutputVolume();
  theApp.mixLoaded = true;
  player->SetFeedbackHandlerName(kVisualNames[kCannedVisual]);
  theApp.lastVisual = kCannedVisual;
  EnableButtons({"OPT", "VIS"}, false);
  posSlider.Enable(false);
  if (media) media->MixLoaded(path, mix->wavPath);
  return true;
}

bool CDtPlayerDlg::WaitForSong() {
  // The converter writes the WAV under a temporary name and renames it when
  // it is complete, so its end (not the file's appearance) is the signal.
  Process& converter = mix->converter();
  const auto started = std::chrono::steady_clock::now();
  while (!converter.Poll()) {
    const auto waited = std::chrono::steady_clock::now() - started;
    if (waited > converterLimit) {
      converter.Kill();
      return false;
    }
    theApp.ShowLoading(CDtPlayerApp::kLoadingAnimationsText,
                       CDtPlayerApp::kLoadingAnimationsSeconds);
  }
  // A damaged song still converts what it holds up to the damage.
  const int status = converter.exitCode();
  return (status == kConverterConverted || status == kConverterDamaged) &&
         FileOps::FileExists(mix->wavPath);
}

bool CDtPlayerDlg::AbandonLoad(const char* text, const std::string& why) {
  mix->CloseMix();
  if (mix->converter().running()) mix->converter().Kill();
  FileOps::Delete(mix->songPath);
  mix->Clear();
  theApp.playList.ClearList();
  theApp.mixLoaded = false;
  theApp.ReportError(why.empty() ? std::string(text) : text + std::string("\n") + why);
  return false;
}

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

void CDtPlayerDlg::ApplySkin() {
  const bool eqWasOpen = eqOpen;
  if (eqWasOpen) ToggleEq();
  Show(false);
  LoadSkinPicture();
  theApp.ReadPlacement();
  theApp.skin.windowWidth = skinBitmap.width();
  theApp.skin.windowHeight = skinBitmap.height();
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
  if (theApp.volumeLive) {
    volSlider.Show(true);
    if (player) player->RequestOutputVolume();
  } else {
    volSlider.Show(false);
  }
  ChooseVisualAfterSkin(eqWasOpen);
  Invalidate();
  Show(true);
  if (media) media->SkinChanged();
}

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

CPlayerButton* CDtPlayerDlg::FindButton(const std::string& name) const {
  for (const auto& button : buttons)
    if (button->name == name) return button.get();
  return nullptr;
}

void CDtPlayerDlg::OpenWebLink() {
  const std::string iniPath = theApp.ProgramFolder() + kIniName;
  CAlertDlg alert;
  if (alert.DoModal(this) != kIdOk) return;
  const std::string page =
      IniFile::GetProfileString(kIniSection, kIniKey, kDefaultWebPage, iniPath);
  Process::OpenUrl(page);
}

// --- buttons

void CDtPlayerDlg::OnPlayerButton(const std::string& name) {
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
      ToggleMute(*button);
    } else if (name == "OPEN") {
      BrowseMix();
    } else if (name == "STOP") {
      OnStop();
    } else if (name == "PAUSE") {
      OnPause(*button);
    } else if (name == "PLAY") {
      OnPlay();
    }
    if (media) media->Refresh();
    return;
  }
}

void CDtPlayerDlg::ShowOptions(CPlayerButton& button) {
  button.Latch();
  theApp.optionsAnchor = button.ScreenRect();
  COptions options;
  options.DoModal(this);
  button.Unlatch();
}

void CDtPlayerDlg::ToggleEq() {
  if (eqOpen) {
    eqDlg.Close();
    return;
  }
  // The dialog sets eqOpen and latches EQ itself, and undoes both when its
  // window goes; while its window exists it is the open dialog (eqDialog).
  eqDlg.CreateModeless(this);
}

void CDtPlayerDlg::ToggleMute(CPlayerButton& button) {
  if (muted) {
    theApp.volumeLive = true;
    volSlider.Enable(true);
    volSlider.Show(true);
    volSlider.SetPos(savedVolume, true);
    if (player)
      player->SetOutputVolume(AudioEngine::kUnchanged, kVolRange - savedVolume,
                              AudioEngine::kUnchanged);
    muted = false;
    button.Unlatch();
  } else {
    theApp.volumeLive = false;
    volSlider.Enable(false);
    volSlider.Show(false);
    savedVolume = volSlider.pos();
    if (player) player->SetOutputVolume(AudioEngine::kUnchanged, 0, AudioEngine::kUnchanged);
    muted = true;
    button.Latch();
  }
}

// --- sliders, timer, messages

void CDtPlayerDlg::OnVScroll(int code, int pos, Window* bar) {
  (void)code, (void)pos;
  if (bar != &volSlider) return;
  if (muted) {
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
  if (player)
    player->SetOutputVolume(AudioEngine::kUnchanged, kVolRange - p, AudioEngine::kUnchanged);
  savedVolume = p;
  if (media) media->Refresh();
}

void CDtPlayerDlg::MoveVolumeSlider(int pos) {
  if (!volSlider.created() || !volSlider.visible() || !volSlider.enabled()) return;
  volSlider.SetPos(pos, true);
  OnVScroll(kScrollThumbPosition, volSlider.pos(), &volSlider);
}

void CDtPlayerDlg::OnHScroll(int code, int pos, Window* bar) {
  if (bar != &posSlider || theApp.mixLoaded || !player) return;
  switch (code) {
    case kScrollLineUp:
    case kScrollLineDown:
    case kScrollPageUp:
    case kScrollPageDown:
    case kScrollThumbTrack:
      if (!player->scrubbing) {
        player->scrubbing = 1;
        player->Pause();
      }
      break;
    case kScrollThumbPosition:
      player->Seek(pos, kPosRange);
      break;
    case kScrollEnd:
      player->Seek(posSlider.pos(), kPosRange);
      if (player->scrubbing) {
        player->scrubbing = 0;
        if (player->lastState == AudioEngine::kPlaying) player->Play();
      }
      break;
    default:
      break;
  }
}

void CDtPlayerDlg::OnTimer(uint32_t id) {
  if (!timerOn || id != timerId) return;
  if (!player || player->lastState != AudioEngine::kPlaying || !theApp.mixLoaded) return;
  if (!CurrentCanned()) return;
  if (theApp.songEnded) {
    KillTimer(timerId);  // timerOn stays set, as the song's end ends the window anyway
    return;
  }
  TickTrace::Get().Mark("tick");
  mix->Tick();
}

LResult CDtPlayerDlg::WindowProc(const Message& message) {
  switch (message.id) {
    case kMsgAddSong:
      if (message.lParam) theApp.playList.AddSong(reinterpret_cast<const char*>(message.lParam));
      return 0;
    case kMsgRestoreSkin:
      theApp.playList.current = 0;
      theApp.skin.Select(mix->savedSkinName);
      if (theApp.skin.Load()) ApplySkin();
      return 0;
    case kMsgQuit:
      EndDialog(0);
      return 0;
    case kMsgMedia:
      // May end the window (Quit): nothing of it is touched afterwards.
      if (media) media->RunCommands();
      return 0;
    default: {
      const LResult result = Dialog::WindowProc(message);
      if (media) media->Refresh();
      return result;
    }
  }
}

// --- end

void CDtPlayerDlg::OnDestroy() {
  media.reset();
  if (timerOn) KillTimer(timerId);
  windowRect = ScreenRect();
  // The button whose click ends this window (EXIT) is still in its own
  // handler: the objects are kept aside until the window is made again or
  // this object goes.
  for (auto& button : buttons) button->Destroy();
  retiredButtons = std::move(buttons);
  buttons.clear();
  theApp.playList.SetHost(nullptr);
  theApp.playList.SetEngine(nullptr);
  if (player) {
    player->Stop();
    player->CloseInput();
  }
  if (eqDlg.created()) eqDlg.Destroy();
  player.reset();
  SetVisHost(nullptr);
  visHost.reset();
}

void CDtPlayerDlg::StopMix() {
  theApp.mixLoaded = false;
  if (player) player->Stop();
  if (timerOn) {
    KillTimer(timerId);
    timerOn = false;
  }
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
  if (media) media->Refresh();
}

bool CDtPlayerDlg::mixLoaded() const {
  return theApp.mixLoaded;
}

void CDtPlayerDlg::SetMixLoaded(bool loaded) {
  theApp.mixLoaded = loaded;
}

int CDtPlayerDlg::lastState() const {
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

std::string CDtPlayerDlg::ProgramFolder() const {
  std::string folder = theApp.ProgramFolder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void CDtPlayerDlg::OpenInput(const std::string& path) {
  if (player) player->OpenInput(path.c_str());
}

void CDtPlayerDlg::Play() {
  if (player) player->Play();
}

// --- transport

void CDtPlayerDlg::SetAnimationTimer() {
  if (SetTimer(kIdtPlayer, kTickMs)) {
    timerId = kIdtPlayer;
    timerOn = true;
  }
}

void CDtPlayerDlg::KillAnimationTimer() {
  KillTimer(timerId);
  timerOn = false;
}

void CDtPlayerDlg::ShowBalanceSlider(bool show) {
  if (eqOpen && eqDlg.created()) eqDlg.ShowBalance(show);
}

void CDtPlayerDlg::GoLive() {
  theApp.volumeLive = true;
  ShowBalanceSlider(true);
  volSlider.Show(true);
  player->RequestOutputVolume();
  volSlider.Enable(true);
}

void CDtPlayerDlg::GoQuiet() {
  theApp.volumeLive = false;
  volSlider.Show(false);
  ShowBalanceSlider(false);
}

void CDtPlayerDlg::EnableButtons(std::initializer_list<const char*> names, bool enable) {
  for (const char* name : names)
    if (CPlayerButton* button = FindButton(name)) button->Enable(enable);
}

void CDtPlayerDlg::OnPlay() {
  CPlayerButton* pause = FindButton("PAUSE");
  const bool hasSongs = theApp.playList.songCount() > 0;
  switch (player->lastState) {
    case AudioEngine::kStopped:
    case AudioEngine::kPaused:
    case AudioEngine::kEndOfStream:
      if (hasSongs) {
        theApp.volumeLive = true;
        if (theApp.playList.CurrentIsMix()) SetAnimationTimer();
        GoLive();
        player->Play();
      }
      pause->Unlatch();
      break;
    case AudioEngine::kPlaying:
      if (hasSongs) {
        if (theApp.playList.CurrentIsMix() && timerOn) KillAnimationTimer();
        GoQuiet();
        player->Pause();
      }
      pause->Latch();
      break;
    default:
      break;
  }
}

void CDtPlayerDlg::OnPause(CPlayerButton& pause) {
  const bool hasSongs = theApp.playList.songCount() > 0;
  switch (player->lastState) {
    case AudioEngine::kPlaying:
      if (hasSongs) {
        GoQuiet();
        if (theApp.mixLoaded && timerOn) KillAnimationTimer();
        player->Pause();
      }
      pause.Latch();
      break;
    case AudioEngine::kStopped:
    case AudioEngine::kPaused:
    case AudioEngine::kEndOfStream:
      if (hasSongs) {
        GoLive();
        if (theApp.mixLoaded) SetAnimationTimer();
        player->Play();
      }
      pause.Unlatch();
      break;
    default:
      break;
  }
}

void CDtPlayerDlg::OnStop() {
  FindButton("PAUSE")->Unlatch();
  if (timerOn) KillAnimationTimer();
  player->SetFeedbackHandlerName(nullptr);
  player->Stop();
  volSlider.Show(false);
  EnableButtons({"EXIT"}, true);
  EnableButtons({"MIN", "EQ", "OPT", "STOP", "PAUSE", "PLAY", "MUTE", "VIS"}, false);
  StopMix();
}

void CDtPlayerDlg::BrowseMix() {
  CFileDlg dialog;
  dialog.options.initialFolder = theApp.musicDir;
  if (dialog.DoModal(this) != kIdOk) return;
  OpenMixes(dialog.paths());
}

void CDtPlayerDlg::OpenMixes(const std::vector<std::string>& paths) {
  if (player->lastState != AudioEngine::kStopped && player->lastState != AudioEngine::kEndOfStream)
    player->Stop();
  theApp.playList.ClearList();
  for (const std::string& path : paths) {
    if (!NamesAMix(path)) continue;
    if (player->lastState == AudioEngine::kPlaying) player->Stop();
    theApp.playList.ClearList();
    if (eqOpen) ToggleEq();
    if (!LoadMix(path)) continue;
    EnterMixMode();
    player->Play();
    EnableButtons({"PLAY", "PAUSE", "STOP"}, true);
    SetAnimationTimer();
    break;
  }
  if (media) media->Refresh();
}

void CDtPlayerDlg::OnDropFiles(const std::vector<std::string>& paths) {
  const CPlayerButton* open = FindButton("OPEN");
  if (!open || !open->enabled() || !enabled()) return;
  OpenMixes(paths);
}

void CDtPlayerDlg::Raise() {
  if (minimized()) Restore();
  Show(true);
  BringToFront();
  WindowSystem::Get().SetActiveWindow(this);
}
