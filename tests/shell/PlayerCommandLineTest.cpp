// The player's switches in front of the design's whole-command-line path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/shell/PlayerCommandLine.h"

namespace {

using Action = PlayerCommandLine::Action;

struct Case {
  const char* name;
  std::vector<const char*> args;  // after the program's name
  Action action;
  bool choose;
  std::string mixPath;
};

TEST(PlayerCommandLineTest, SwitchesInFrontOfTheWholeCommandLinePath) {
  const std::vector<Case> cases = {
      {"nothing", {}, Action::kRun, false, ""},
      {"a mix", {"/m/a.kvm"}, Action::kRun, false, "/m/a.kvm"},
      {"words joined as the design reads them",
       {"My", "Mix.kvm"},
       Action::kRun,
       false,
       "My Mix.kvm"},
      {"the menu's start without a file", {"--choose"}, Action::kRun, true, ""},
      {"the menu's start with a file",
       {"--choose", "/m/a b.kvm"},
       Action::kRun,
       true,
       "/m/a b.kvm"},
      {"help", {"--help"}, Action::kHelp, false, ""},
      {"short help", {"-h"}, Action::kHelp, false, ""},
      {"help wins over what follows", {"--choose", "--help", "x.kvm"}, Action::kHelp, true, ""},
      {"version", {"--version"}, Action::kVersion, false, ""},
      {"an unknown switch", {"--play", "x.kvm"}, Action::kBadSwitch, false, ""},
      {"the end of the switches", {"--", "--help.kvm"}, Action::kRun, false, "--help.kvm"},
      {"switches only in front", {"a.kvm", "--help"}, Action::kRun, false, "a.kvm --help"},
      {"a single dash is a name", {"-x.kvm"}, Action::kRun, false, "-x.kvm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv{"tunebox"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PlayerCommandLine line =
        PlayerCommandLine::Parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.choose, c.choose);
    EXPECT_EQ(line.mixPath, c.mixPath);
  }
  const char* bad[] = {"tunebox", "--play"};
  EXPECT_EQ(PlayerCommandLine::Parse(2, bad).badSwitch, "--play");
}

TEST(PlayerCommandLineTest, HelpNamesEverySwitchAndVersionTheProgram) {
  const std::string help = PlayerCommandLine::HelpText();
  for (const char* word : {"--choose", "--help", "--version", "MIX"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  EXPECT_EQ(PlayerCommandLine::VersionText().rfind("tunebox ", 0), 0u);
  EXPECT_EQ(PlayerCommandLine::VersionText().back(), '\n');
}

}  // namespace
