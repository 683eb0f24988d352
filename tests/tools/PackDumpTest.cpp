#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/MixLayout.h"
#include "tools/mixpack/MixpackCli.h"
#include "tools/mixpack/PackDump.h"

namespace {

TEST(PackDump, CueTimeHoldsEveryTick) {
  // Ticks above about 71 million overflow an int when multiplied by 30 ms.
  const struct {
    int32_t tick;
    const char* text;
  } cases[] = {
      {0, "      0     0.00 s  "},
      {60, "     60     1.80 s  "},
      {71582788, "71582788  2147483.64 s  "},
      {71582789, "71582789  2147483.67 s  "},
      {INT32_MAX, "2147483647  64424509.41 s  "},
      {INT32_MIN, "-2147483648  -64424509.44 s  "},
  };
  for (const auto& c : cases) {
    CueRecord cue;
    cue.tick = c.tick;
    EXPECT_EQ(PackDump::CueTime(cue), c.text) << c.tick;
  }
}

struct CliRun {
  int code;
  std::string out, err;
};

CliRun Mixpack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = MixpackCli::Run(args, out, err);
  return {code, out.str(), err.str()};
}

// A mix whose entries fail in different ways; list and dump must give the
// same reason for each, and dump must number the stamps as the player does.
TEST(PackDump, ListAndDumpSayWhyAnEntryGivesNothing) {
  using mixtest::DirWord;
  using mixtest::PutU32;
  PackBuilder b;
  b.AddEmpty();                                                                  // 0 song
  b.Add(std::vector<uint8_t>(400, 's'), PackBuilder::Storage::Compressed);       // 1 skin
  b.Add(std::vector<uint8_t>(40, 'c'), PackBuilder::Storage::Stored);            // 2 cues
  b.Add(std::vector<uint8_t>(40, 't'), PackBuilder::Storage::Stored);            // 3 stamp
  b.Add(mixtest::StampPackage({mixtest::SolidFrame(3, 2)}, {}, false).Build());  // 4 stamp
  while (b.entryCount() < MixLayout::kFirstPictureEntry) b.AddEmpty();
  b.Add(std::vector<uint8_t>(300, 'p'), PackBuilder::Storage::Compressed);  // 27 picture
  while (b.entryCount() < MixLayout::kEntryCount) b.AddEmpty();
  std::vector<uint8_t> mix = b.Build();

  const uint32_t skinData = mixtest::GetU32(mix, DirWord(1, 0));
  mix.at(skinData) ^= 0xFF;                 // the zlib header
  PutU32(mix, DirWord(2, 0), 0xFFFFFF00u);  // data past the end
  PutU32(mix, DirWord(3, 1), 0xFFFFFFFFu);  // a size no entry may have
  const uint32_t pictureStored = mixtest::GetU32(mix, DirWord(27, 2));
  PutU32(mix, DirWord(27, 1), pictureStored * 2000);  // more than deflate can give

  TempFolder tmp;
  const std::string path = tmp / "damaged.kvm";
  ToolFixtures::WriteFile(path, std::string(mix.begin(), mix.end()));
  const CliRun list = Mixpack({"list", path});
  const CliRun dump = Mixpack({"dump", path});
  ASSERT_EQ(list.code, MixpackCli::kOk) << list.err;
  ASSERT_EQ(dump.code, MixpackCli::kOk) << dump.err;

  // The line of text that begins with start ("" when there is none).
  auto lineOf = [](const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  const struct {
    const char* listLine;  // how list's line begins
    const char* dumpLine;  // how dump's line begins
    const char* reason;    // part of the reader's reason
  } cases[] = {
      {"    1  ", "skin: unreadable: ", "corrupt zlib stream"},
      {"    2  ", "cues: unreadable: ", "lies past the end of the file"},
      {"    3  ", "  skipped (entry 3): unreadable: ", "unpacked size 4294967295 above the limit"},
      {"   27  ", "  skipped (entry 27): unreadable: ", "cannot inflate to"},
  };
  for (const auto& c : cases) {
    const std::string listed = lineOf(list.out, c.listLine);
    const size_t open = listed.find("[unreadable: ");
    ASSERT_TRUE(open != std::string::npos && listed.back() == ']') << listed << "\n" << list.out;
    const std::string reason = listed.substr(open + 1, listed.size() - open - 2);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // dump gives the very reason list gives.
    const std::string dumped = lineOf(dump.out, c.dumpLine);
    EXPECT_NE(dumped.find(reason), std::string::npos) << dumped << "\n"
                                                      << reason << "\n"
                                                      << dump.out;
  }
  EXPECT_NE(dump.out.find("song: empty\n"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find("missing"), std::string::npos) << dump.out;
  // The unreadable stamp takes no number: the one after it is the cues' stamp 0.
  EXPECT_NE(dump.out.find("  stamp 0 (entry 4): 1 frames"), std::string::npos) << dump.out;
}

}  // namespace
