#include "player/shell/MediaControls.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/FileOps.h"
#include "platform/UserFolders.h"
#include "platform/image/ImageFile.h"
#include "platform/window/MessageQueue.h"
#include "player/audio/CAudioPlayer.h"
#include "player/mix/WavLength.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CMixLoader.h"
#include "player/shell/CPlayerButton.h"
#include "player/skin/RegionFromBitmap.h"

namespace {

constexpr char kFileScheme[] = "file://";
constexpr char kFacePrefix[] = "face-";
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr uint32_t kOpaque = 0xFF000000u;

// Only the last extension goes: "a.b.mix" gives "a.b". A leading dot is kept, so ".mix" does not
// become an empty title.
std::string NameWithoutExtension(const std::string& path) {
  std::string name = FileOps::NameOf(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The face's own name: the same picture keeps its file across runs, another
// skin's face gets a file of its own.
uint64_t Fingerprint(const Surface& face) {
  // Xor, then multiply, one byte at a time with the low byte first. The sides go in before the
  // pixels, so a 2 x 8 and a 4 x 4 picture with the same pixels feed in different bytes. Changing
  // the order or the constants would rename every cached file.
  uint64_t h = kFnvOffset;
  auto mix = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * kFnvPrime;
  };
  mix(static_cast<uint32_t>(face.width()));
  mix(static_cast<uint32_t>(face.height()));
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) mix(face.RowFromTop(y)[x]);
  return h;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

MediaControls::MediaControls(CDtPlayerDlg& main)
    : main_(main), service_(kPlayerName, Info(), [window = main.handle()] {
        PostMessage(window, CDtPlayerDlg::kMsgMedia);
      }) {}

MediaControls::~MediaControls() = default;

MprisPlayerInfo MediaControls::Info() {
  // The build reads both from data/, which the installers put in place, so the
  // shell finds the menu entry's icon and name and offers the player its mixes.
  return MprisPlayerInfo{kIdentity, TUNEBOX_DESKTOP_ENTRY, {TUNEBOX_MIX_MIME_TYPE}};
}

// --- what the desktop sees

bool MediaControls::Usable(const char* name) const {
  const CPlayerButton* button = main_.FindButton(name);
  return button && button->enabled() && button->visible() && main_.enabled();
}

MprisState MediaControls::Snapshot() const {
  MprisState s;
  switch (main_.lastState()) {
    case AudioEngine::kPlaying:
      s.status = MprisStatus::kPlaying;
      break;
    case AudioEngine::kPaused:
      s.status = MprisStatus::kPaused;
      break;
    default:
      s.status = MprisStatus::kStopped;
  }
  if (theApp.mixLoaded && trackNumber_ > 0) {
    s.trackId = kTrackPrefix + std::to_string(trackNumber_);
    s.title = title_;
    s.lengthUs = lengthUs_;
    s.artUrl = artUrl_;
    if (const Trackbar* pos = main_.PosSlider())
      s.positionUs = lengthUs_ * pos->pos() / CDtPlayerDlg::kPosRange;
  }
  // Muted, the player is silent whatever the slider's thumb says.
  if (main_.muted()) {
    s.volume = 0;
  } else if (const Trackbar* vol = main_.VolSlider()) {
    s.volume = (CDtPlayerDlg::kVolRange - vol->pos()) / double{CDtPlayerDlg::kVolRange};
  } else if (published_) {
    s.volume = published_->volume;  // between two skins the slider is being rebuilt
  }
  s.canPlay = Usable("PLAY");
  s.canPause = Usable("PAUSE");
  // A mix's song cannot be seeked (its slider is disabled), and the player
  // plays nothing else.
  s.canSeek = false;
  return s;
}

void MediaControls::Refresh() {
  const MprisState now = Snapshot();
  if (published_ && *published_ == now) return;
  published_ = now;
  service_.Publish(now);
}

void MediaControls::MixLoaded(const std::string& mixPath, const std::string& wavPath) {
  // Counts loads, not files: loading the same mix again gives a new track id.
  ++trackNumber_;
  title_ = NameWithoutExtension(mixPath);
  // A length that cannot be read becomes 0, which also holds the computed position at 0.
  lengthUs_ = WavLength::Of(wavPath).value_or(0);
  Refresh();
}

// --- cover art

std::string MediaControls::CacheFolder() {
  return UserFolders::Cache();
}

void MediaControls::SkinChanged() {
  const Surface& picture = main_.skinBitmap;
  if (picture.empty()) return;
  Result<Surface> face = Surface::Create(picture.width(), picture.height(), RowOrder::TopDown);
  if (!face) return;
  face_ = face.take();
  // The skin's holes stay holes in the picture.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const uint32_t rgb = picture.RowFromTop(y)[x] & 0xFFFFFF;
      face_.RowFromTop(y)[x] = rgb == kSkinTransparentKey ? 0 : (rgb | kOpaque);
    }
  faceWritten_ = false;
  // Written only for a desktop that can show it; RunCommands catches up when
  // the bus comes after the skin.
  if (service_.phase() == MprisService::Phase::kServing) WriteFace();
}

void MediaControls::WriteFace() {
  faceWritten_ = true;
  const std::string folder = CacheFolder();
  if (folder.empty() || face_.empty()) return;
  const std::string parent = FileOps::FolderOf(folder);
  if (!FileOps::FolderExists(parent)) FileOps::CreateFolder(parent);
  if (!FileOps::CreateFolder(folder)) return;
  char name[32];
  std::snprintf(name, sizeof name, "%s%016llx.png", kFacePrefix,
                static_cast<unsigned long long>(Fingerprint(face_)));
  const std::string path = folder + "/" + name;
  // Once per face: the name says the picture, so a file that is there is it.
  if (!FileOps::FileExists(path) &&
      !ImageFile::SavePng(face_, path, false, AtomicFile::Durability::kRenameOnly).ok())
    return;
  artUrl_ = FileUrlOf(path);
  Refresh();
}

std::string MediaControls::FileUrlOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = kFileScheme;
  // Bytes are escaped, not characters: a space becomes %20, and a UTF-8 "é" becomes %C3%A9. The
  // unsigned type keeps c >> 4 within 0 to 15 for bytes above 127.
  for (const unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

std::string MediaControls::PathOfFileUrl(const std::string& url) {
  const std::string scheme = kFileScheme;
  if (url.compare(0, scheme.size(), scheme) != 0) return {};
  std::string rest = url.substr(scheme.size());
  // file://host/path: only this machine's files.
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      // Both digits must be there: "/a%4" is refused, while "/a%41" gives 4 * 16 + 1 = 65, "A".
      if (i + 2 >= rest.size()) return {};
      const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return {};
      const char c = static_cast<char>(hi * 16 + lo);
      // A zero byte would end the path early in any C call that takes it.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// --- requests

void MediaControls::SayWhyAbsent() {
  if (said_) return;
  const MprisService::Phase phase = service_.phase();
  // Other phases return without setting said_, so a service that is lost later can still be
  // reported.
  if (phase != MprisService::Phase::kAbsent && phase != MprisService::Phase::kGone) return;
  said_ = true;
  // Started from a terminal, a user may wonder why the desktop does not show
  // the player; anywhere else nobody reads it.
  if (isatty(STDERR_FILENO))
    std::fprintf(stderr, "tunebox: no media controls: %s\n", service_.problem().c_str());
}

void MediaControls::Press(const char* name) {
  main_.OnPlayerButton(name);
}

void MediaControls::RunCommands() {
  SayWhyAbsent();
  if (!faceWritten_ && service_.phase() == MprisService::Phase::kServing) WriteFace();
  for (const MprisCommand& command : service_.TakeCommands()) {
    if (command.kind == MprisCommand::Kind::kQuit) {
      // An unusable EXIT drops only this request; those after it still run.
      if (!Usable("EXIT")) continue;
      // The window ends here and may take this object with it: nothing of
      // it is touched after the press.
      Press("EXIT");
      return;
    }
    Run(command);
  }
  Refresh();
}

// A file handed over (a second copy's, the desktop's OpenUri): the window
// comes to the front and loads it where a click on OPEN could; where OPEN is
// disabled (a mix plays, or played: STOP is final) it says so. While a modal
// run holds the window it only comes to the front.
void MediaControls::OpenHandedOver(const std::string& path) {
  main_.Raise();
  if (path.empty() || !main_.enabled()) return;
  if (!Usable("OPEN")) {
    theApp.ReportError(std::string(kMixPlayingText) + "\n" + path);
    return;
  }
  if (CMixLoader::NamesAMixFile(path)) main_.OpenMixes({path});
}

void MediaControls::Run(const MprisCommand& command) {
  const bool playing = main_.lastState() == AudioEngine::kPlaying;
  switch (command.kind) {
    case MprisCommand::Kind::kRaise:
      main_.Raise();
      break;
    case MprisCommand::Kind::kPlay:
      if (!playing && Usable("PLAY")) Press("PLAY");
      break;
    case MprisCommand::Kind::kPause:
      if (playing && Usable("PAUSE")) Press("PAUSE");
      break;
    case MprisCommand::Kind::kPlayPause:
      if (playing ? Usable("PAUSE") : Usable("PLAY")) Press(playing ? "PAUSE" : "PLAY");
      break;
    case MprisCommand::Kind::kStop:
      if (Usable("STOP")) Press("STOP");
      break;
    case MprisCommand::Kind::kSetVolume:
      if (main_.enabled())
        main_.MoveVolumeSlider(
            CDtPlayerDlg::kVolRange -
            static_cast<int>(std::lround(command.volume * CDtPlayerDlg::kVolRange)));
      break;
    case MprisCommand::Kind::kOpenUri:
      OpenHandedOver(PathOfFileUrl(command.uri));
      break;
    case MprisCommand::Kind::kQuit:
      break;  // RunCommands ends with it
  }
}
