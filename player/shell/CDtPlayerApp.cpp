#include "player/shell/CDtPlayerApp.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/FileOps.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFolders.h"
#include "platform/mpris/MprisClient.h"
#include "platform/mpris/MprisService.h"
#include "platform/window/Dialog.h"
#include "platform/window/MessageBox.h"
#include "platform/window/WindowSystem.h"
#include "player/settings/CReg.h"
#include "player/settings/PlayerSettings.h"
#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/MediaControls.h"

CDtPlayerApp theApp;

namespace {

CDtPlayerApp::MessageBoxHook& Hook() {
  static CDtPlayerApp::MessageBoxHook hook;
  return hook;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Whether a file can be made in the folder: the only sure test, since rights,
// read-only mounts and a non-folder in the way all show only then.
bool CanWriteIn(const std::string& folder) {
  std::string probe = folder + "/.tunebox-write-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

}  // namespace

CDtPlayerApp::CDtPlayerApp() {
  skin.windowWidth = CSkin::kDefaultWindowWidth;
  skin.windowHeight = CSkin::kDefaultWindowHeight;
  skin.visWidth = CSkin::kDefaultVisWidth;
  skin.visHeight = CSkin::kDefaultVisHeight;
}

CDtPlayerApp::~CDtPlayerApp() = default;

bool CDtPlayerApp::InitInstance() {
  if (StartUp()) RunMainWindow();
  return false;
}

int CDtPlayerApp::ExitInstance() {
  playList.ClearList();
  return static_cast<int>(exitStatus);
}

bool CDtPlayerApp::Stop(AppExit why) {
  exitStatus = why;
  return false;
}

bool CDtPlayerApp::StartUp() {
  exitStatus = AppExit::kClosed;
  if (!TakeInstanceLock())
    return Stop(HandOver() ? AppExit::kHandedOver : AppExit::kAlreadyRunning);
  if (cmdLine.empty() && !chooseAtStart) return Stop(AppExit::kEmptyCommandLine);

  songEnded = false;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  programDir = ::ProgramFolder::Join("");
  defaultSkinDir = programDir + PlayerSettings::kDefaultSkinsFolderName;
  const std::string cache = UserFolders::Cache();
  cacheDir = cache.empty() ? std::string() : cache + "/";
  ChooseSkinFolders();
  PrepareSkinWorkingFolder();
  if (!SelectSkin()) return Stop(AppExit::kNoSkin);
  ReadSettings();
  return true;
}

bool CDtPlayerApp::TakeInstanceLock() {
  if (instanceLock_.held()) return true;
  Result<InstanceLock> lock = InstanceLock::Acquire(kMutexName);
  if (lock) {
    instanceLock_ = lock.take();
    return true;
  }
  // Only another copy stops us; a lock file that cannot be made (an odd
  // runtime folder) is no reason to refuse to play.
  return lock.error() != InstanceLock::kHeldMessage;
}

void CDtPlayerApp::ChooseSkinFolders() {
  CReg reg;
  reg.subKey = PlayerSettings::kLocationsKey;
  skin.skinsDir = reg.ReadString(PlayerSettings::kSkinsValue, defaultSkinDir);
  skin.skinsFolders.clear();
  // The default is a list: a skin the user adds hides an installed one of
  // the same name. A folder the user names is searched alone.
  if (skin.skinsDir != defaultSkinDir) return;
  if (const std::string data = UserFolders::Data(); !data.empty())
    skin.skinsFolders.push_back(data + "/" + PlayerSettings::kDefaultSkinsFolderName);
  skin.skinsFolders.push_back(defaultSkinDir);
}

void CDtPlayerApp::PrepareSkinWorkingFolder() {
  scratchSkins_ = ScratchFolder();
  // The installed skins may be read-only: what a load unpacks goes to the
  // user's cache.
  if (!cacheDir.empty()) {
    skin.workingSkinsDir = cacheDir + PlayerSettings::kDefaultSkinsFolderName;
    const std::string working = skin.WorkingFolder();
    if (FileOps::CreateFolders(working) && CanWriteIn(working)) return;
  }
  // The window still needs its face: the pictures go to a private folder that
  // goes with the program. A mix then says that its song cannot be written.
  Result<ScratchFolder> scratch = ScratchFolder::Create("tunebox-skin");
  if (!scratch) return;
  scratchSkins_ = scratch.take();
  skin.workingSkinsDir = scratchSkins_.path();
  std::fprintf(stderr, "tunebox: cannot write to %s; the skin is unpacked into %s\n",
               cacheDir.empty() ? "a cache folder (no home folder)" : cacheDir.c_str(),
               scratchSkins_.path().c_str());
}

bool CDtPlayerApp::HandOver() const {
  if (cmdLine.empty() && !chooseAtStart) return false;
  const std::string busName = std::string(MprisService::kNamePrefix) + MediaControls::kPlayerName;
  // A hand-over that fails for any reason is no hand-over: this copy starts itself.
  if (cmdLine.empty()) return MprisClient::Raise(busName).ok();
  // The running copy has another current folder.
  std::string path = cmdLine;
  char cwd[4096];
  if (path[0] != '/' && getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  return MprisClient::OpenUri(busName, MediaControls::FileUrlOf(path)).ok();
}

bool CDtPlayerApp::SelectSkin() {
  CReg reg;
  reg.subKey = PlayerSettings::kSettingsKey;
  // A skin that does not load is passed over in silence; one that could not
  // be unpacked (a full disk) is said, or the player would end unexplained.
  std::string writeError;
  auto loaded = [&](bool ok) {
    if (!ok && !skin.writeError().empty()) writeError = skin.writeError();
    return ok;
  };
  skin.Select(reg.ReadString(PlayerSettings::kSkinValue, PlayerSettings::kDefaultSkin));
  if (loaded(skin.Load())) return true;
  skin.Select(PlayerSettings::kDefaultSkin);
  if (loaded(skin.Load())) return true;
  if (loaded(skin.FindAny(true))) return true;
  if (!writeError.empty()) {
    DiscardWorkingFiles();
    ReportError("Tunebox cannot unpack its skin\n" + writeError);
  }
  return false;
}

void CDtPlayerApp::DiscardWorkingFiles() {
  // What the failed loads unpacked would only be consumed by a window that
  // never opens.
  const std::string folder = skin.WorkingFolder();
  for (const FolderEntry& file : FileOps::ListFolder(folder, "*.bmp"))
    // Best effort: one that cannot go is retried at the next start.
    if (!file.isFolder) DiscardResult(FileOps::Delete(folder + "/" + file.name));
}

void CDtPlayerApp::ReadSettings() {
  CReg reg;
  reg.subKey = PlayerSettings::kLocationsKey;
  // The program folder holds nothing of the user's: the user's music folder.
  const std::string music = UserFolders::Music();
  musicDir = reg.ReadString(PlayerSettings::kMusicValue, music.empty() ? programDir : music + "/");
  reg.subKey = PlayerSettings::kSettingsKey;
  lastVisual = reg.ReadInt(PlayerSettings::kLastVisualValue, PlayerSettings::kDefaultLastVisual);
  eqEnabled = reg.ReadInt(PlayerSettings::kEqEnabledValue, PlayerSettings::kDefaultEqEnabled) != 0;
}

void CDtPlayerApp::RunMainWindow() {
  auto dialog = std::make_unique<CDtPlayerDlg>();
  mainDlg = dialog.get();
  WindowSystem& system = WindowSystem::Get();
  system.SetMainWindow(dialog.get());
  const int result = dialog->DoModal();
  // A quit (a termination signal) also ends the run without a result.
  if (result < 0 && !QuitPosted() && exitStatus == AppExit::kClosed)
    exitStatus = AppExit::kWindowFailed;
  if (system.mainWindow() == dialog.get()) system.SetMainWindow(nullptr);
  dialog.reset();
  // Nothing may reach the window through the store once it is gone.
  mainDlg = nullptr;
}

void CDtPlayerApp::ShowLoading(const std::string& text, int seconds) {
  loadingText = text;
  loadingSeconds = seconds;
  CDelay delay;
  delay.DoModal();
}

void CDtPlayerApp::ReadPlacement() {
  if (!mainDlg) return;
  CReg reg;
  reg.subKey = PlayerSettings::kPlayerKey;
  mainDlg->alwaysOnTop =
      reg.ReadInt(PlayerSettings::kAlwaysOnTopValue, PlayerSettings::kDefaultAlwaysOnTop) != 0;
  const Point screen = ScreenSize();
  const int w = skin.windowWidth;
  const int h = skin.windowHeight;
  int left = reg.ReadInt(PlayerSettings::kXValue, (screen.x - w) / 2);
  int top = reg.ReadInt(PlayerSettings::kYValue, (screen.y - h) / 2);
  // A stored position near the ends of int must not overflow the sums.
  if (int64_t{left} + w > screen.x) left = screen.x - w;
  if (int64_t{top} + h > screen.y) top = screen.y - h;
  mainDlg->windowRect = Rect{left, top, left + w, top + h};
}

void CDtPlayerApp::ReadWindowPos(const std::string& windowName, Rect& rect) {
  CReg reg;
  reg.subKey = std::string(PlayerSettings::kWindowPosKeyPrefix) + windowName;
  rect.left = reg.ReadInt(PlayerSettings::kXValue, PlayerSettings::kDefaultWindowPos);
  rect.top = reg.ReadInt(PlayerSettings::kYValue, PlayerSettings::kDefaultWindowPos);
}

void CDtPlayerApp::SetAlwaysOnTop(bool flag) {
  if (mainDlg) mainDlg->SetTopmost(flag);
}

void CDtPlayerApp::PlaceBeside(Dialog& dialog, const Rect& mainRect, Rect& dialogRect) {
  const Point screen = ScreenSize();
  const int h = dialogRect.Height();
  const int w = dialogRect.Width();
  const Rect& m = mainRect;
  Rect r = dialogRect;
  if (int64_t{m.bottom} + h <= screen.y) {
    r.top = m.bottom;
    r.bottom = r.top + h;
  } else if (int64_t{m.top} - h >= 0) {
    r.bottom = m.top;
    r.top = m.top - h;
  } else if (int64_t{m.right} + w <= screen.x) {
    r.left = m.right;
    r.right = r.left + w;
  } else if (int64_t{m.left} - w >= 0) {
    r.right = m.left;
    r.left = m.left - w;
  }
  dialogRect = r;
  dialog.Move(r);
  dialog.Invalidate();
}

std::string CDtPlayerApp::ProgramFolder() const {
  return programDir.empty() ? ::ProgramFolder::Join("") : programDir;
}

std::string CDtPlayerApp::WorkingFolder() const {
  return cacheDir;
}

Point CDtPlayerApp::ScreenSize() {
  return WindowSystem::Get().ScreenSize();
}

std::string CDtPlayerApp::NoDisplayReason() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool driverChosen = chosen && *chosen;
  // Without a server SDL would quietly pick its offscreen driver, and the
  // player would wait for a user who cannot see it.
  if (!driverChosen && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) return kNoDisplayServer;
  if (driverChosen && (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0))
    return "";
  if (WindowSystem::Get().capabilities().realDisplay) return "";
  if (driverChosen) return std::string("the video driver \"") + chosen + "\" does not start";
  const char* display = std::getenv(IsSet("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY");
  return std::string("cannot open display ") + display;
}

void CDtPlayerApp::SetMessageBoxHook(MessageBoxHook hook) {
  Hook() = std::move(hook);
}

void CDtPlayerApp::ReportError(const std::string& text) const {
  std::fprintf(stderr, "tunebox: %s\n", OneLine(text).c_str());
  if (const MessageBoxHook& hook = Hook()) {
    hook(text, kMessageTitle);
    return;
  }
  // Headless nobody could see or answer the box; stderr has said it.
  if (!WindowSystem::Get().capabilities().realDisplay) return;
  MessageBox(nullptr, text, kMessageTitle, kMbIconError | kMbTopmost | kMbSetForeground);
}
