// MixpackCli: the command line of the authoring tool `mixpack` (skin, mix,
// list, dump, extract, help). Output goes to the given streams so the tests
// can run it without a process.
// Thread contract: one call at a time.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class MixpackCli {
 public:
  enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
  static std::string HelpText();
  static std::string TopicText(const std::string& topic);
};
