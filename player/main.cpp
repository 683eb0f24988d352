// Tunebox: the mix player. The whole command line (the arguments joined by
// single spaces) names the mix; the exit status says why the player ended
// (AppExit, listed in the README).
#include <cstdio>
#include <string>

#include "platform/CommandLine.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/TerminationSignals.h"

int main(int argc, char** argv) {
  // First, before any thread exists: every thread must keep these blocked.
  TerminationSignals::Install();
  const std::string noDisplay = CDtPlayerApp::NoDisplayReason();
  if (!noDisplay.empty()) {
    std::fprintf(stderr, "tunebox: %s\n", noDisplay.c_str());
    return static_cast<int>(AppExit::kNoDisplay);
  }
  theApp.cmdLine = CommandLine::Join(argc, argv);
  theApp.InitInstance();
  return theApp.ExitInstance();
}
