// ParcelLauncher: what the launcher does between its start and the player's:
// it finds the installed player in the settings hive (the App Paths value, a
// per-user install's; without a usable one, `tunebox` beside the launcher's
// own file or on PATH, as a system-wide package installs it),
// writes the mix that follows its own head to "music.kvm" in the current
// folder, and starts the player on it without waiting. Each way this can go
// wrong is an outcome of its own, so the user can be told which.
// Thread contract: the calling thread.
#pragma once

#include <string>

class SettingsStore;

class ParcelLauncher {
 public:
  enum class Outcome {
    kStarted,
    // No App Paths key: the player was never installed.
    kNotInstalled,
    // The key is there, its default value missing or empty.
    kNoPlayerPath,
    // The value names no runnable file (missing, a folder, not executable).
    kPlayerNotProgram,
    // The launcher cannot open or read its own file.
    kSelfUnreadable,
    // Its own file is shorter than the head, so it carries no mix.
    kSelfTooShort,
    // "music.kvm" cannot be written in the current folder.
    kMixNotWritten,
    // The system refused to start the player.
    kPlayerNotStarted,
  };

  struct Report {
    Outcome outcome = Outcome::kStarted;
    // The path the outcome is about: the player, the launcher's own file or
    // the current folder.
    std::string subject;
    // The system's reason, where it gave one.
    std::string reason;
    // The launcher's own size, for kSelfTooShort.
    unsigned long long ownSize = 0;
  };

  // The key whose default value names the installed player.
  static constexpr char kAppPathsKey[] =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Jukelet.exe";
  // What the mix is written to, in the current folder, and the player's
  // only argument.
  static constexpr char kMixName[] = "music.kvm";
  // The running program's own file.
  static constexpr char kOwnFile[] = "/proc/self/exe";
  // The player's program name, looked for beside the launcher and on PATH.
  static constexpr char kPlayerProgram[] = "tunebox";

  // The launcher's run: its own file, the hive the environment names.
  static Report Run();
  // The same with the own file and the store given.
  static Report Run(const std::string& ownFile, const SettingsStore& store);
};
