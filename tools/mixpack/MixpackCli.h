// MixpackCli: the command line of the authoring tool `mixpack` (skin, mix,
// list, dump, extract, render, help). Output goes to the given streams so the tests
// can run it without a process.
// Thread contract: one call at a time.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class MixpackCli {
 public:
  enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

  // `terminal`: err is a terminal (render then draws its progress bar there).
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 bool terminal = false);
  static std::string HelpText();
  static std::string TopicText(const std::string& topic);
};
