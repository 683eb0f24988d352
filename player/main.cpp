// Tunebox: the mix player. After the switches (PlayerCommandLine), the whole
// rest of the command line (the arguments joined by single spaces) names the
// mix; the exit status says why the player ended (AppExit, listed in the
// README).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "player/shell/CDtPlayerApp.h"
#include "player/shell/PlayerCommandLine.h"
#include "player/shell/TerminationSignals.h"

int main(int argc, char** argv) {
  // First, before any thread exists: every thread must keep these blocked.
  TerminationSignals::Install();
  const PlayerCommandLine line = PlayerCommandLine::Parse(argc, argv);
  switch (line.action) {
    case PlayerCommandLine::Action::kHelp:
      std::fputs(PlayerCommandLine::HelpText().c_str(), stdout);
      return 0;
    case PlayerCommandLine::Action::kVersion:
      std::fputs(PlayerCommandLine::VersionText().c_str(), stdout);
      return 0;
    case PlayerCommandLine::Action::kBadSwitch:
      std::fprintf(stderr, "tunebox: no such switch: %s\n%s\n", line.badSwitch.c_str(),
                   PlayerCommandLine::kUsageLine);
      return static_cast<int>(AppExit::kBadSwitch);
    case PlayerCommandLine::Action::kRun:
      break;
  }
  const std::string noDisplay = CDtPlayerApp::NoDisplayReason();
  if (!noDisplay.empty()) {
    std::fprintf(stderr, "tunebox: %s\n", noDisplay.c_str());
    return static_cast<int>(AppExit::kNoDisplay);
  }
  // Someone at a terminal who typed the bare name learns how it is used; a
  // desktop start with nothing to play stays silent, as the design has it.
  if (line.mixPath.empty() && !line.choose && isatty(STDERR_FILENO))
    std::fprintf(stderr, "%s\n", PlayerCommandLine::kUsageLine);
  theApp.cmdLine = line.mixPath;
  theApp.chooseAtStart = line.choose;
  theApp.InitInstance();
  return theApp.ExitInstance();
}
