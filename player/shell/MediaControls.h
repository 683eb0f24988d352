// MediaControls: the main window in the desktop's media controls (MPRIS 2,
// platform/mpris). It is a new way in to the window's own actions, never a
// second path: each request runs the handler of the button it stands for, and
// only while a click could reach that button (the button enabled and the
// window not held by a modal run). The state the desktop sees is read from
// the window after anything that may change it (Refresh) and handed to the
// bus thread as a snapshot; the bus thread never touches a window.
// Thread contract: user-interface thread only (the service's bus thread only
// posts the main window's kMsgMedia).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Surface.h"
#include "platform/mpris/MprisService.h"

class CDtPlayerDlg;

class MediaControls {
 public:
  // The bus name's last part and the player's name in the desktop's panel.
  static constexpr char kPlayerName[] = "tunebox";
  static constexpr char kIdentity[] = "Tunebox";
  // What a file handed over (OpenUri, a second copy) gets while OPEN cannot
  // take it (then the path).
  static constexpr char kMixPlayingText[] =
      "Tunebox is playing a mix, and plays one mix per start; this one was not opened:";
  // Track ids: this prefix and the number of the load.
  static constexpr char kTrackPrefix[] = "/org/mpris/MediaPlayer2/tunebox/mix";

  explicit MediaControls(CDtPlayerDlg& main);
  ~MediaControls();
  MediaControls(const MediaControls&) = delete;
  MediaControls& operator=(const MediaControls&) = delete;

  // Reads the window's state and hands it on when it changed. Cheap.
  void Refresh();
  // The main window's kMsgMedia: runs the requests that came in.
  void RunCommands();
  // A mix was loaded: a new track, its title and length.
  void MixLoaded(const std::string& mixPath, const std::string& wavPath);
  // The window took a new skin picture: its face becomes the cover art.
  void SkinChanged();

  const MprisService& service() const { return service_; }
  // The player's name, desktop entry and mix type, as the desktop sees them.
  static MprisPlayerInfo Info();
  // Where the cover art goes: $XDG_CACHE_HOME/tunebox (~/.cache/tunebox).
  static std::string CacheFolder();
  // The path of a file:// URL (percent escapes decoded); empty for any other.
  static std::string PathOfFileUrl(const std::string& url);
  static std::string FileUrlOf(const std::string& path);

 private:
  MprisState Snapshot() const;
  void Run(const MprisCommand& command);
  // Whether a click could reach the named button now.
  bool Usable(const char* name) const;
  void Press(const char* name);
  void SayWhyAbsent();
  void OpenHandedOver(const std::string& path);
  void WriteFace();

  CDtPlayerDlg& main_;
  MprisService service_;
  std::optional<MprisState> published_;
  int trackNumber_ = 0;
  std::string title_;
  int64_t lengthUs_ = 0;
  Surface face_;
  bool faceWritten_ = true;
  std::string artUrl_;
  bool said_ = false;
};
