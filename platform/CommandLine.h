// CommandLine: the programs' command line as one text, the way the design
// reads it: every argument after the program name, joined by single spaces,
// quotes and empty arguments kept as they are.
// Thread contract: free of shared state; safe on any thread.
#pragma once

#include <string>

class CommandLine {
 public:
  static std::string Join(int argc, const char* const* argv);
};
