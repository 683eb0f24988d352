#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/TempFolder.h"
#include "tests/tools/ToolFixtures.h"
#include "tools/mixpack/MixpackCli.h"

namespace fs = std::filesystem;

namespace {

struct CliRun {
  int code;
  std::string out, err;
};

CliRun Mixpack(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = MixpackCli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(MixpackCli, HelpExplainsEveryCommand) {
  const CliRun r = Mixpack({"--help"});
  EXPECT_EQ(r.code, MixpackCli::kOk);
  for (const char* word :
       {"mixpack skin SRC -o NAME.kvs", "mixpack mix SRC -o NAME.kvm", "mixpack list FILE",
        "mixpack dump FILE", "mixpack extract FILE DIR", "help skin|mix|cues"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  for (const char* topic : {"skin", "mix", "cues"}) {
    const CliRun t = Mixpack({"help", topic});
    EXPECT_EQ(t.code, MixpackCli::kOk) << topic;
    EXPECT_GT(t.out.size(), 200u) << topic;
  }
}

TEST(MixpackCli, CommandLineMistakesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"skin"},           {"skin", "src"},  {"mix", "src", "-o"}, {"list"},
      {"dump", "a", "b"}, {"extract", "a"}, {"frobnicate"},       {"help", "x"}};
  for (const auto& args : cases) {
    const CliRun r = Mixpack(args);
    EXPECT_EQ(r.code, MixpackCli::kUsage) << args[0];
    EXPECT_NE(r.err.find("mixpack --help"), std::string::npos) << r.err;
  }
}

TEST(MixpackCli, BadInputLeavesNoOutputFile) {
  struct Case {
    std::vector<std::string> args;  // "@" is replaced by the temporary folder
    std::string output;
    const char* fragment;
  } cases[] = {
      {{"skin", "@/nothere", "-o", "@/out.kvs"}, "out.kvs", "@/nothere: not a skin source folder"},
      {{"skin", "@/badskin", "-o", "@/out.kvs"},
       "out.kvs",
       "missing required parts: buttons/EQD.png"},
      {{"mix", "@/badmix", "-o", "@/out.kvm"},
       "out.kvm",
       "@/badmix/cues.txt:1: unknown cue kind \"wobble\""},
      {{"mix", "@/nothere", "-o", "@/out.kvm"}, "out.kvm", "not a mix source folder"},
      {{"list", "@/junk.kvm"}, "", "@/junk.kvm: not a pack file"},
      {{"dump", "@/missing.kvm"}, "", "@/missing.kvm: cannot open"},
      {{"extract", "@/junk.kvm", "@/ex"}, "ex", "not a pack file"},
      {{"extract", "@/out-good.kvs", "@/full"}, "", "already exists and is not an empty folder"},
  };
  for (Case& c : cases) {
    TempFolder tmp;
    ToolFixtures::WriteSkinFolder(tmp / "badskin", {"buttons/EQD.png"});
    ToolFixtures::WriteMixFolder(tmp / "badmix");
    ToolFixtures::WriteFile(tmp / "badmix/cues.txt", "1 wobble\n");
    ToolFixtures::WriteFile(tmp / "junk.kvm", "ab");
    ToolFixtures::WriteFile(tmp / "full/keep.txt", "user file");
    ToolFixtures::WriteSkinFolder(tmp / "goodskin");
    ASSERT_EQ(Mixpack({"skin", tmp / "goodskin", "-o", tmp / "out-good.kvs"}).code, 0);
    for (std::string& a : c.args) {
      if (a[0] == '@') a = tmp.path() + a.substr(1);
    }
    std::string fragment = c.fragment;
    if (fragment[0] == '@') fragment = tmp.path() + fragment.substr(1);
    const CliRun r = Mixpack(c.args);
    EXPECT_EQ(r.code, MixpackCli::kFailed) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(fragment), std::string::npos) << r.err;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(tmp / c.output)) << c.output;
    }
    EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "full/keep.txt").size(), 9u) << "a user's file stays";
    // Nothing half-written is left beside the outputs either (temporaries are hidden files).
    for (const auto& e : fs::directory_iterator(tmp.path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST(MixpackCli, ListDumpAndExtractAMix) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  const CliRun list = Mixpack({"list", tmp / "a.kvm"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("33 entries"), std::string::npos);
  EXPECT_NE(list.out.find("cue table"), std::string::npos);
  EXPECT_NE(list.out.find("background picture 5"), std::string::npos);
  const CliRun dump = Mixpack({"dump", tmp / "a.kvm"});
  EXPECT_EQ(dump.code, 0) << dump.err;
  for (const char* line : {"wmav2 in asf", "cues: 9", "1.80 s  stamp 0 -3 20", "picture show 1",
                           "(ignored by the player)", "(runs at tick 2)",
                           "stamp 1 (entry 4): 2 frames, starts at frame 1, offset 2,-3",
                           "picture 1 (entry 28): 40 x 30", "button MUTE", "the player loads it"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
  const CliRun ex = Mixpack({"extract", tmp / "a.kvm", tmp / "ex/"});
  EXPECT_EQ(ex.code, 0) << ex.err;
  EXPECT_TRUE(fs::exists(tmp / "ex/song.wma"));
  EXPECT_TRUE(fs::exists(tmp / "ex/skin/buttons/PLAYD.png"));
  EXPECT_TRUE(fs::exists(tmp / "ex/stamps/01/frame-001.png"));
  EXPECT_TRUE(fs::exists(tmp / "ex/pictures/picture-1.png"));
  ASSERT_EQ(Mixpack({"mix", tmp / "ex", "-o", tmp / "b.kvm"}).code, 0);
  EXPECT_EQ(ToolFixtures::ReadBytes(tmp / "a.kvm"), ToolFixtures::ReadBytes(tmp / "b.kvm"));
}

}  // namespace

namespace {

// Damaged mixes and skins are outside input: every command answers with a
// result or a message, never a crash or an overrun (the sanitizer build runs this).
TEST(MixpackCli, DamagedFilesGetAnAnswer) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  ASSERT_EQ(Mixpack({"mix", tmp / "src", "-o", tmp / "a.kvm"}).code, 0);
  ASSERT_EQ(Mixpack({"skin", tmp / "src/skin", "-o", tmp / "a.kvs"}).code, 0);
  for (const char* name : {"a.kvm", "a.kvs"}) {
    const std::vector<uint8_t> good = ToolFixtures::ReadBytes(tmp / name);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t{3}, size_t{4}, size_t{20}, good.size() / 3, good.size() - 1})
      damaged.emplace_back(good.begin(), good.begin() + cut);
    for (size_t at :
         {size_t{0}, size_t{3}, size_t{8}, size_t{12}, size_t{28}, size_t{44}, good.size() / 2}) {
      std::vector<uint8_t> d = good;
      d[at] ^= 0xFF;
      damaged.push_back(d);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
      const std::string path = tmp / (std::to_string(i) + "-" + name);
      ToolFixtures::WriteFile(path, std::string(damaged[i].begin(), damaged[i].end()));
      for (const char* cmd : {"list", "dump"}) {
        const CliRun r = Mixpack({cmd, path});
        EXPECT_TRUE(r.code == MixpackCli::kOk || r.code == MixpackCli::kFailed)
            << cmd << " " << path;
      }
      const CliRun ex = Mixpack({"extract", path, tmp / ("ex" + std::to_string(i) + name)});
      EXPECT_TRUE(ex.code == MixpackCli::kOk || (ex.code == MixpackCli::kFailed && !ex.err.empty()))
          << path;
    }
  }
}

}  // namespace
