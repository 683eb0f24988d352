// CMixLoader: how the main window gets a mix playing: the start-up load of the
// command line's mix, OPEN's file dialog and its paths (dropped files too),
// and LoadMix itself: open the mix, install its skin, hand the song to the
// converter, wait for it in loading dialogs, open the converted song. A load
// that fails after the mix was opened tells the user and drops it all.
// Thread contract: user-interface thread only (its loading dialogs run nested
// message loops, so engine notifications and timer ticks go on meanwhile).
#pragma once

#include <chrono>
#include <string>
#include <vector>

class CDtPlayerDlg;

class CMixLoader {
 public:
  // How long the converter may take before the load gives up: it decodes an
  // hour of song in a few seconds, so this only ends a converter that hangs.
  static constexpr int kConverterLimitSeconds = 120;
  static constexpr char kSongFailedText[] = "The song of this mix could not be loaded.";
  static constexpr char kMixFailedText[] = "This mix could not be loaded.";
  static constexpr char kNoMemoryText[] = "There is not enough memory.";
  // What a file that does not open as a mix gets, on the command line as
  // through OPEN (then the path and why).
  static constexpr char kNotAMixText[] = "This file is not a mix Tunebox can play:";
  // A command line whose file is not named as a mix (then the path).
  static constexpr char kNotNamedAsMixText[] =
      "Tunebox plays only mixes, files named with \".kvm\" (or \".KVM\"); this one is not:";

  explicit CMixLoader(CDtPlayerDlg& main) : main_(main) {}

  // Whether a path handed to the player (its command line, a running copy's
  // hand-over) is a file named as a mix; says why not (a box and stderr).
  static bool NamesAMixFile(const std::string& path);
  // The last step of the window's initialisation: the command line's mix.
  // A command line that names no file, or no mix, is said (a message box and
  // stderr) and the window waits with OPEN enabled; started to choose with
  // nothing named, the open dialog comes up once the window shows.
  void StartupLoad();
  // Loads the mix at path, waits for its converted song and opens it.
  bool LoadMix(const std::string& path);
  // OPEN: the file dialog, then OpenMixes with what it chose.
  void BrowseMix();
  // Each path in turn until a mix loads and plays (names without ".kvm"
  // skipped).
  void OpenMixes(const std::vector<std::string>& paths);

  // How long a load waits for the converter (tests shorten it).
  std::chrono::milliseconds converterLimit{std::chrono::seconds(kConverterLimitSeconds)};

 private:
  // Waits (in loading dialogs) for the converter of the mix being loaded to
  // end; true when it converted the song.
  bool WaitForSong();
  bool LoadMixSteps(const std::string& path);
  // The load failed after the mix was opened: tell the user (`text`, and
  // `why` on a line of its own when given), drop it all.
  bool AbandonLoad(const char* text, const std::string& why = {});
  // What every successful load is followed by: the canned visualization,
  // OPEN, OPT, VIS and the position slider disabled.
  void EnterMixMode();

  CDtPlayerDlg& main_;
};
