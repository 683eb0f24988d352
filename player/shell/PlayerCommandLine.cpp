/*
 * Reads switches from the left until the first word that is not one, then joins the rest into the
 * mix path. Help, version and an unknown switch return at once, so nothing after them is looked
 * at.
 */
#include "player/shell/PlayerCommandLine.h"

#include <cstring>

#ifndef TUNEBOX_VERSION
#define TUNEBOX_VERSION "unknown"
#endif

PlayerCommandLine PlayerCommandLine::Parse(int argc, const char* const* argv) {
  PlayerCommandLine line;
  int i = 1;
  for (; i < argc && argv[i]; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    // A single dash does not make a switch, except for -h: "-x.kvm" starts the path. From there on
    // switches are plain words, so "a.kvm --help" is all path.
    if (std::strncmp(a, "--", 2) != 0 && std::strcmp(a, "-h") != 0) break;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      line.action = Action::kHelp;
      return line;
    }
    if (std::strcmp(a, "--version") == 0) {
      line.action = Action::kVersion;
      return line;
    }
    if (std::strcmp(a, "--choose") == 0) {
      line.choose = true;
      continue;
    }
    line.action = Action::kBadSwitch;
    line.badSwitch = a;
    return line;
  }
  // The words "My" and "mix.kvm" give "My mix.kvm". An empty argument still adds its space.
  for (int first = i; i < argc; ++i) {
    if (i > first) line.mixPath += ' ';
    if (argv[i]) line.mixPath += argv[i];
  }
  return line;
}

// The switches are listed by hand, so one added to Parse needs a line here too.
std::string PlayerCommandLine::HelpText() {
  return "Usage: tunebox [--choose] [MIX]\n"
         "Plays a music mix (a file named .kvm) in its own skin with its animation, and ends\n"
         "with its song.\n"
         "\n"
         "  MIX        the mix to play; all the words after the switches name it\n"
         "  --choose   with no MIX, open the player idle with its file dialog up\n"
         "             (the desktop menu starts it so)\n"
         "  --help     show this help and end\n"
         "  --version  show the version and end\n"
         "  --         end of the switches (for a MIX whose name starts with \"--\")\n"
         "\n"
         "With neither MIX nor --choose the player ends at once. While a player runs, another\n"
         "one hands its MIX to it over the session bus and ends: the running player loads it\n"
         "when it could open a mix, and else says that a mix is playing.\n";
}

std::string PlayerCommandLine::VersionText() {
  return std::string("tunebox ") + TUNEBOX_VERSION + "\n";
}
