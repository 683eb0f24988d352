/*
 * Checks the cue text and its binary table in both directions: Parse turns lines into records,
 * Format turns records into text, and Encode and Decode convert them to and from bytes. The tests
 * share no state and compare whole records, so a field in the wrong place shows up. Limits on
 * arguments belong to the named kinds, while raw lines take other values as they are.
 */
#include <gtest/gtest.h>

#include "tools/authoring/CueScript.h"

namespace {

// want lists the tick, the kind and three arguments; arguments a kind does not use are expected to
// be 0.
struct GoodLine {
  const char* line;
  CueRecord want;
};

TEST(CueScript, ParsesEveryKindByName) {
  // The kinds are numbered 0 stamp, 1 none, 2 colour, 3 picture, 4 pulse, 5 cycle. A tick ending
  // in s is given in seconds: 1.5s becomes 50, which fits ticks of 30 ms.
  const GoodLine cases[] = {
      {"12 stamp 3 40 20", {12, 0, 3, 40, 20}},
      {"7 none", {7, 1, 0, 0, 0}},
      {"0 colour 15", {0, 2, 15, 0, 0}},
      {"0 color 2", {0, 2, 2, 0, 0}},
      {"9 picture show 5", {9, 3, 1, 5, 0}},
      {"9 picture hide", {9, 3, 0, 0, 0}},
      {"1 pulse on", {1, 4, 1, 0, 0}},
      {"1 pulse off", {1, 4, 0, 0, 0}},
      {"3 cycle on 15", {3, 5, 1, 15, 0}},
      {"3 cycle off", {3, 5, 0, 0, 0}},
      {"4 raw -1 7 8 9", {4, -1, 7, 8, 9}},
      {"4 raw 99 -7 0 2147483647", {4, 99, -7, 0, 2147483647}},
      {"1.5s stamp 0 -10 -4", {50, 0, 0, -10, -4}},
      {"  30   pulse   on   # trailing comment", {30, 4, 1, 0, 0}},
  };
  for (const GoodLine& c : cases) {
    Result<std::vector<CueRecord>> got = CueScript::Parse(c.line, "t.txt");
    ASSERT_TRUE(got.ok()) << c.line << ": " << got.error();
    ASSERT_EQ(got->size(), 1u) << c.line;
    EXPECT_EQ(got->front(), c.want) << c.line;
  }
}

TEST(CueScript, SkipsCommentsAndBlankLinesKeepingOrder) {
  Result<std::vector<CueRecord>> got =
      CueScript::Parse("# head\n\n20 pulse on\n   \n10 colour 1\n#x\n", "c");
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got.value()[0].tick, 20);  // file order, not sorted
  EXPECT_EQ(got.value()[1].tick, 10);
}

TEST(CueScript, RefusesBadLinesNamingFileAndLine) {
  struct Bad {
    const char* text;
    const char* fragment;
  } cases[] = {
      {"x stamp 1 2 3", "cues.txt:1: \"x\" is not a tick"},
      {"\n\n5", "cues.txt:3: a cue needs a kind"},
      {"5 dance", "unknown cue kind \"dance\""},
      {"5 stamp 24 0 0", "the stamp number must be a number from 0 to 23"},
      {"5 stamp 1 2", "stamp needs three arguments"},
      {"5 colour 16", "the colour number must be a number from 0 to 15"},
      {"5 picture show 6", "the picture number must be a number from 0 to 5"},
      {"5 picture", "picture needs"},
      {"5 pulse maybe", "pulse needs"},
      {"5 cycle on", "cycle needs"},
      {"5 cycle on 16", "the colour the cycling starts from"},
      {"5 raw 1 2 3", "raw needs four numbers"},
      {"5 raw 1 2 3 z", "\"z\" is not a number"},
      {"99999999999 none", "is not a tick"},
      {"-1s none", "is not a tick"},
      {"5 none 1", "none takes no arguments"},
  };
  for (const Bad& c : cases) {
    Result<std::vector<CueRecord>> got = CueScript::Parse(c.text, "cues.txt");
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_NE(got.error().find(c.fragment), std::string::npos) << c.text << " -> " << got.error();
  }
}

TEST(CueScript, FormatParsesBackToTheSameTable) {
  // Mixes ordinary cues with records the named forms refuse, such as stamp 24, colour 16 and kind
  // 77. Format has to write those in a way Parse still accepts, or the table would not survive the
  // round trip.
  const std::vector<CueRecord> table = {
      {0, 0, 23, -4096, 4096}, {1, 1, 0, 0, 0},   {2, 2, 0, 0, 0},   {3, 3, 1, 5, 0},
      {4, 3, 0, 0, 0},         {5, 3, 7, 1, 2},   {6, 4, 1, 0, 0},   {7, 4, 2, 0, 0},
      {8, 5, 1, 15, 0},        {9, 5, 0, 0, 0},   {10, -1, 0, 0, 0}, {-5, 77, 1, 2, 3},
      {11, 0, 24, 0, 0},       {12, 2, 16, 0, 0}, {13, 1, 1, 0, 0},
  };
  const std::string text = CueScript::Format(table);
  Result<std::vector<CueRecord>> back = CueScript::Parse(text, "formatted");
  ASSERT_TRUE(back.ok()) << back.error() << "\n" << text;
  EXPECT_EQ(back.value(), table) << text;
}

TEST(CueScript, EncodesTwentyByteLittleEndianRecords) {
  // Five 4-byte fields make 20 bytes a record. The first tick, 0x01020304, is stored as 04 03 02
  // 01; the kind starts at byte 4, and the -1 fills bytes 8 to 11 with 0xFF.
  const std::vector<CueRecord> table = {{0x01020304, 2, -1, 0x7FFFFFFF, -2}, {5, 0, 1, 2, 3}};
  const std::vector<uint8_t> bytes = CueScript::Encode(table);
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(CueScript::Decode(bytes.data(), bytes.size()), table);
  // A trailing partial record is ignored, as the player does.
  std::vector<uint8_t> longer = bytes;
  // Five extra bytes after two full records are too few for a third, so Decode must still return
  // two.
  longer.resize(45, 0xAA);
  EXPECT_EQ(CueScript::Decode(longer.data(), longer.size()), table);
  // A null pointer gives an empty table even when the size claims a full record.
  EXPECT_TRUE(CueScript::Decode(nullptr, 20).empty());
}

}  // namespace
