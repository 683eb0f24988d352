/*
 * Checks how ConverterApp turns a command line into an input path, derives the WAV path from it
 * and limits the length of both. Only strings go in and out here; no song is converted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "converter/ConverterApp.h"

// The program name is dropped and the rest is joined again, which restores a path split at its
// spaces. An empty argument still gets a space on both sides, so "a", "", "b" gives two spaces,
// and quotes stay part of the path.
TEST(ConverterAppTest, CommandLineIsEveryArgumentJoinedBySingleSpaces) {
  struct Case {
    std::vector<const char*> argv;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {{"sluice.kvu"}, nullptr},
      {{"sluice.kvu", "/opt/tb/VuruZize.wma"}, "/opt/tb/VuruZize.wma"},
      {{"sluice.kvu", "/opt/my", "songs/VuruZize.wma"}, "/opt/my songs/VuruZize.wma"},
      {{"sluice.kvu", "\"/opt/tb/VuruZize.wma\""}, "\"/opt/tb/VuruZize.wma\""},
      {{"sluice.kvu", "a", "", "b"}, "a  b"},
      {{"sluice.kvu", " lead.wma"}, " lead.wma"},
  };
  for (const Case& c : cases) {
    auto app = ConverterApp::FromCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    if (!c.path) {
      EXPECT_FALSE(app) << c.argv.size() << " arguments";
      continue;
    }
    ASSERT_TRUE(app) << c.path << ": " << app.error();
    EXPECT_EQ(app->inputPath(), c.path);
  }
}

TEST(ConverterAppTest, OutputIsTheSameFolderAndBaseNameWithWav) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Only a dot in the file name, and not its first character, starts an extension: "t.b" keeps its
  // dot and ".hidden" is extended. In the quoted path the closing quote follows the last dot, so
  // it goes away with the extension.
  const Case cases[] = {
      {"/opt/tb/VuruZize.wma", "/opt/tb/VuruZize.wav"},
      {"/opt/tb/VuruZize", "/opt/tb/VuruZize.wav"},
      {"/opt/t.b/VuruZize", "/opt/t.b/VuruZize.wav"},
      {"VuruZize.WMA", "VuruZize.wav"},
      {"/opt/tb/a.b.c", "/opt/tb/a.b.wav"},
      {"/opt/tb/.hidden", "/opt/tb/.hidden.wav"},
      {"/opt/tb/song.", "/opt/tb/song.wav"},
      {"/opt/my songs/x y.wma", "/opt/my songs/x y.wav"},
      {"\"/opt/tb/VuruZize.wma\"", "\"/opt/tb/VuruZize.wav"},
      {"/opt/tb/VuruZize.wav", "/opt/tb/VuruZize.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConverterApp::OutputPathFor(c.input), c.output) << c.input;
}

TEST(ConverterAppTest, PathsLongerThanThePathBufferAreRefused) {
  const size_t max = ConverterApp::kMaxPathChars;
  struct Case {
    std::string path;
    bool accepted;
  };
  // The limit holds for the output path as well: 256 characters without an extension would fit,
  // but adding ".wav" makes 260.
  const Case cases[] = {
      {"/" + std::string(max - 5, 'a') + ".wma", true},   // 259 characters in and out
      {"/" + std::string(max - 4, 'a') + ".wma", false},  // 260
      {"/" + std::string(max - 5, 'a'), true},            // 255 in, 259 out
      {"/" + std::string(max - 4, 'a'), false},           // 256 in, 260 out
      {std::string(5000, 'b'), false},
  };
  for (const Case& c : cases) {
    auto app = ConverterApp::FromPath(c.path);
    EXPECT_EQ(app.ok(), c.accepted) << c.path.size() << " characters";
    if (app) {
      EXPECT_LE(app->outputPath().size(), max);
    }
  }
}
