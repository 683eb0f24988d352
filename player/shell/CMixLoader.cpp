#include "player/shell/CMixLoader.h"

#include <cstdio>
#include <new>

#include "platform/FileOps.h"
#include "platform/Process.h"
#include "platform/WaitCursor.h"
#include "platform/window/OpenFileDialog.h"
#include "player/audio/CAudioPlayer.h"
#include "player/engine/AudioEngine.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CFileDlg.h"
#include "player/shell/CPlayerButton.h"
#include "player/shell/MediaControls.h"
#include "player/vis/FeedbackModuleInit.h"

namespace {

// The converter's exit statuses that leave a song to play.
constexpr int kConverterConverted = 0;
constexpr int kConverterDamaged = 6;

// The plain test of the design: ".kvm" or ".KVM" anywhere in the path.
bool NamesAMix(const std::string& path) {
  return path.find(".kvm") != std::string::npos || path.find(".KVM") != std::string::npos;
}

}  // namespace

bool CMixLoader::NamesAMixFile(const std::string& path) {
  // The same words as the open dialog's for a name that is no file.
  if (!FileOps::FileExists(path)) {
    theApp.ReportError(OpenFileDialog::FileNotFoundText(path));
    return false;
  }
  if (!NamesAMix(path)) {
    theApp.ReportError(std::string(kNotNamedAsMixText) + "\n" + path);
    return false;
  }
  return true;
}

void CMixLoader::StartupLoad() {
  if (theApp.cmdLine.empty()) {
    // After the window is up: the dialog opens over it, as from OPEN.
    if (theApp.chooseAtStart) PostMessage(main_.handle(), CDtPlayerDlg::kMsgChoose);
    return;
  }
  if (!NamesAMixFile(theApp.cmdLine)) return;
  if (LoadMix(theApp.cmdLine)) {
    WaitCursor wait;
    EnterMixMode();
    main_.SetAnimationTimer();
  }
  theApp.playList.current = 0;
  if (theApp.playList.songCount() < 1) return;
  // The first entry was added before its song existed: its path is empty,
  // which reopens the converted song that LoadMix opened.
  CAudioPlayer& player = *main_.player;
  player.OpenInput(theApp.playList.CurrentPath().c_str());
  theApp.mixLoaded = true;
  theApp.volumeLive = true;
  main_.volSlider.Show(true);
  player.RequestOutputVolume();
  main_.volSlider.Enable(true);
  player.Play();
  main_.EnableButtons({"PLAY", "PAUSE", "STOP"}, true);
}

void CMixLoader::EnterMixMode() {
  main_.player->SetFeedbackHandlerName(kVisualNames[kCannedVisual]);
  theApp.lastVisual = kCannedVisual;
  main_.EnableButtons({"OPEN", "OPT", "VIS"}, false);
  main_.posSlider.Enable(false);
}

bool CMixLoader::LoadMix(const std::string& path) {
  // No allocation failure of a load escapes: the load ends with a message
  // and leaves nothing behind, and the next mix plays.
  try {
    return LoadMixSteps(path);
  } catch (const std::bad_alloc&) {
    return AbandonLoad(kMixFailedText, kNoMemoryText);
  }
}

bool CMixLoader::LoadMixSteps(const std::string& path) {
  WaitCursor wait;
  CKvmData& mix = *main_.mix;
  if (!mix.OpenMix(path)) {
    theApp.ReportError(std::string(kNotAMixText) + "\n" + path + "\n" + mix.lastError());
    return false;
  }
  theApp.playList.ClearList();
  theApp.playList.AddSong(path);
  mix.InstallSkin();
  main_.CenterOver(nullptr);
  main_.windowRect = main_.rect();
  // Why the song could not be written (a full disk) is part of the message.
  if (!mix.ExtractSong()) return AbandonLoad(kSongFailedText, mix.lastError());
  mix.LoadCues();
  mix.LoadStamps();
  // A hostile mix's excess is cut without a box, the player plays what is
  // left; a terminal still hears what was cut.
  if (!mix.loadNote().empty())
    std::fprintf(stderr, "tunebox: %s: %s\n", path.c_str(), mix.loadNote().c_str());
  mix.CloseMix();
  if (!WaitForSong()) return AbandonLoad(kSongFailedText);
  if (!FileOps::Delete(mix.songPath).ok()) return AbandonLoad(kMixFailedText);
  main_.player->OpenInput(mix.wavPath.c_str());
  theApp.playList.AddSong(path);
  theApp.volumeLive = true;
  main_.volSlider.Show(true);
  main_.volSlider.Enable(true);
  main_.player->RequestOutputVolume();
  theApp.mixLoaded = true;
  main_.player->SetFeedbackHandlerName(kVisualNames[kCannedVisual]);
  theApp.lastVisual = kCannedVisual;
  main_.EnableButtons({"OPT", "VIS"}, false);
  main_.posSlider.Enable(false);
  if (MediaControls* media = main_.media()) media->MixLoaded(path, mix.wavPath);
  return true;
}

bool CMixLoader::WaitForSong() {
  // The converter writes the WAV under a temporary name and renames it when
  // it is complete, so its end (not the file's appearance) is the signal.
  Process& converter = main_.mix->converter();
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
         FileOps::FileExists(main_.mix->wavPath);
}

bool CMixLoader::AbandonLoad(const char* text, const std::string& why) {
  CKvmData& mix = *main_.mix;
  mix.CloseMix();
  if (mix.converter().running()) mix.converter().Kill();
  // Closing goes on whatever the disk says; a song left behind goes with the working folder.
  DiscardResult(FileOps::Delete(mix.songPath));
  mix.Clear();
  theApp.playList.ClearList();
  theApp.mixLoaded = false;
  theApp.ReportError(why.empty() ? std::string(text) : text + std::string("\n") + why);
  return false;
}

void CMixLoader::BrowseMix() {
  CFileDlg dialog;
  dialog.options.initialFolder = theApp.musicDir;
  if (dialog.DoModal(&main_) != kIdOk) return;
  OpenMixes(dialog.paths());
}

void CMixLoader::OpenMixes(const std::vector<std::string>& paths) {
  CAudioPlayer& player = *main_.player;
  if (player.lastState != AudioEngine::kStopped && player.lastState != AudioEngine::kEndOfStream)
    player.Stop();
  theApp.playList.ClearList();
  for (const std::string& path : paths) {
    if (!NamesAMix(path)) continue;
    if (player.lastState == AudioEngine::kPlaying) player.Stop();
    theApp.playList.ClearList();
    if (main_.eqOpen) main_.ToggleEq();
    if (!LoadMix(path)) continue;
    EnterMixMode();
    player.Play();
    main_.EnableButtons({"PLAY", "PAUSE", "STOP"}, true);
    main_.SetAnimationTimer();
    break;
  }
  main_.PlayerChanged();
}
