// PlayerCommandLine: what the player's arguments ask for. The design reads
// the whole command line as the mix's path; on the desktop the player also
// takes a few switches in front of it, as Linux programs do: --help,
// --version, and --choose, the menu entry's way to start (idle, with the open
// dialog up, when no file comes with it). "--" ends the switches, so a path
// that starts with "--" can still be named.
// Thread contract: a plain value; parsing touches no shared state.
#pragma once

#include <string>

class PlayerCommandLine {
 public:
  enum class Action {
    kRun,        // start the player (on `mixPath`, which may be empty)
    kHelp,       // print the usage and end with 0
    kVersion,    // print the version and end with 0
    kBadSwitch,  // an unknown switch: say so with the usage line, end with kUsageStatus
  };
  static constexpr int kUsageStatus = 2;
  static constexpr char kUsageLine[] =
      "usage: tunebox [--choose] [MIX]   (tunebox --help says more)";

  static PlayerCommandLine Parse(int argc, const char* const* argv);
  // The --help text, ending in a newline.
  static std::string HelpText();
  // The --version text, ending in a newline.
  static std::string VersionText();

  Action action = Action::kRun;
  bool choose = false;
  // The arguments after the switches, joined by single spaces (the design's
  // whole-command-line path).
  std::string mixPath;
  // The switch that was not understood (kBadSwitch).
  std::string badSwitch;
};
