/*
 * Checks that Join drops the program name and puts one space between the other arguments, leaving
 * quotes and blanks inside them as they are.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/CommandLine.h"

TEST(CommandLineTest, EveryArgumentAfterTheProgramJoinedBySingleSpaces) {
  struct Case {
    std::vector<const char*> argv;
    const char* text;
  };
  // An empty argument keeps its separators, so "a", "" and "b" give two spaces.
  const Case cases[] = {
      {{}, ""},
      {{"tunebox"}, ""},
      {{"tunebox", "music.kvm"}, "music.kvm"},
      {{"tunebox", "/home/me/My", "Mixes/a.kvm"}, "/home/me/My Mixes/a.kvm"},
      {{"tunebox", "\"quoted name.kvm\""}, "\"quoted name.kvm\""},
      {{"tunebox", "a", "", "b"}, "a  b"},
      {{"tunebox", ""}, ""},
      {{"tunebox", " lead"}, " lead"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLine::Join(static_cast<int>(c.argv.size()), c.argv.data()), c.text)
        << c.argv.size() << " arguments";
  }
}
