/*
 * Checks that a skin manifest survives each of its forms: text, numbered binary entries, and text
 * again. Each test parses the fixture manifest or edited copies of its text, and the entries it
 * yields are compared integer by integer or fed back through FromEntries and Format. The failing
 * cases start from that same good text, so a change to the fixture shifts the expected numbers and
 * messages here too.
 */
#include <gtest/gtest.h>

#include "tests/support/ToolFixtures.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/SkinManifest.h"

namespace {

// Reads the i-th 32-bit integer of an entry, low byte first: i = 1 takes bytes 4 to 7, and four
// bytes of 0xFF give -1. Each byte is widened to unsigned before the shift, since shifting it left
// by 24 as a signed int could overflow. The entry must hold at least 4 * (i + 1) bytes.
int32_t IntAt(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<int32_t>(uint32_t{b[4 * i]} | uint32_t{b[4 * i + 1]} << 8 |
                              uint32_t{b[4 * i + 2]} << 16 | uint32_t{b[4 * i + 3]} << 24);
}

TEST(SkinManifest, WritesTheRecordsThePlayerReads) {
  Result<SkinManifest> m = SkinManifest::Parse(ToolFixtures::Manifest(), "skin.txt");
  ASSERT_TRUE(m.ok()) << m.error();
  const auto entries = m->Entries();
  // Rectangles are 16 bytes, colour and visualization settings 32.
  ASSERT_EQ(entries.at(48).size(), 16u);
  EXPECT_EQ(IntAt(entries.at(48), 0), 2);
  EXPECT_EQ(IntAt(entries.at(48), 1), 42);
  EXPECT_EQ(IntAt(entries.at(48), 2), 12);
  EXPECT_EQ(IntAt(entries.at(48), 3), 50);
  EXPECT_EQ(IntAt(entries.at(60), 2), 60);
  ASSERT_EQ(entries.at(63).size(), 32u);
  EXPECT_EQ(IntAt(entries.at(63), 0), 200);
  EXPECT_EQ(IntAt(entries.at(63), 5), 30);
  // Ramps by name and by code.
  EXPECT_EQ(IntAt(entries.at(65), 0), -1);
  EXPECT_EQ(IntAt(entries.at(65), 1), -2);
  EXPECT_EQ(IntAt(entries.at(65), 4), -4);
  EXPECT_EQ(IntAt(entries.at(65), 5), -3);
  EXPECT_EQ(IntAt(entries.at(69), 3), -2);
  EXPECT_EQ(IntAt(entries.at(69), 6), 10);  // the fade
  EXPECT_EQ(IntAt(entries.at(69), 7), 0);   // padding
  EXPECT_EQ(entries.count(64), 0u);         // not given, not written
}

TEST(SkinManifest, RoundTripsThroughEntriesAndText) {
  Result<SkinManifest> m = SkinManifest::Parse(ToolFixtures::Manifest(), "skin.txt");
  ASSERT_TRUE(m.ok());
  Result<SkinManifest> fromEntries = SkinManifest::FromEntries(m->Entries());
  ASSERT_TRUE(fromEntries.ok()) << fromEntries.error();
  EXPECT_EQ(fromEntries->values(), m->values());
  Result<SkinManifest> again = SkinManifest::Parse(fromEntries->Format(), "formatted");
  ASSERT_TRUE(again.ok()) << again.error() << "\n" << fromEntries->Format();
  EXPECT_EQ(again->values(), m->values());
  EXPECT_EQ(again->VisRect(), (SkinManifest::Rect{20, 10, 60, 40}));
}

TEST(SkinManifest, RefusesBadManifestsWithTheReason) {
  const std::string base = ToolFixtures::Manifest();
  // Returns the fixture text minus each line that starts with prefix. The text has to end in a
  // newline: otherwise find returns npos, end + 1 wraps to 0 and the loop begins again.
  auto without = [&](const std::string& prefix) {
    std::string out;
    size_t pos = 0;
    while (pos < base.size()) {
      size_t end = base.find('\n', pos);
      const std::string line = base.substr(pos, end - pos + 1);
      if (line.rfind(prefix, 0) != 0) out += line;
      pos = end + 1;
    }
    return out;
  };
  struct Bad {
    std::string text;
    const char* fragment;
  } cases[] = {
      {without("button MUTE"), "the rectangle of button MUTE is missing"},
      {without("vis "), "the visualization rectangle (vis) is missing"},
      {base + "vis 1 2 3 4\n", "is set twice"},
      {base + "button SHUFFLE 1 2 3 4\n", "unknown button \"SHUFFLE\""},
      {base + "volume 5 5 5 9\n", "right and bottom must be past left and top"},
      {base + "position 1 2 3\n", "needs LEFT TOP RIGHT BOTTOM"},
      {base + "weblink 1 2 5000 9\n", "is not a coordinate from 0 to 4096"},
      {base + "extra 1 2 3 4 5 256\n", "is not a colour value from 0 to 255"},
      {base + "scope 1 2 -5\n", "is not a channel from 0 to 255 or a ramp"},
      {without("ghost") + "ghost 1 2 3 4 5 6\n", "ghost needs 7 values"},
      {without("smoke") + "smoke 1 2 3 4 5 6 300\n", "the fade \"300\" must be from 0 to 255"},
      {base + "colours 1 2 3\n", "unknown setting \"colours\""},
  };
  for (const Bad& c : cases) {
    Result<SkinManifest> m = SkinManifest::Parse(c.text, "skin.txt");
    ASSERT_FALSE(m.ok()) << c.fragment;
    EXPECT_NE(m.error().find(c.fragment), std::string::npos) << m.error();
    // rfind with start 0 can match only at the beginning, so the message must open with the source
    // name given to Parse.
    EXPECT_EQ(m.error().rfind("skin.txt", 0), 0u) << m.error();
  }
}

TEST(SkinManifest, FromEntriesNeedsTheRequiredRectangles) {
  Result<SkinManifest> m = SkinManifest::Parse(ToolFixtures::Manifest(), "skin.txt");
  ASSERT_TRUE(m.ok());
  auto entries = m->Entries();
  entries.erase(60);
  EXPECT_FALSE(SkinManifest::FromEntries(entries).ok());
  entries = m->Entries();
  // Eight bytes hold only two of the four coordinates; the refusal has to name the button, not
  // just fail.
  entries[52].resize(8);  // too short to be a rectangle
  Result<SkinManifest> shortRect = SkinManifest::FromEntries(entries);
  ASSERT_FALSE(shortRect.ok());
  EXPECT_NE(shortRect.error().find("button EXIT"), std::string::npos);
}

}  // namespace
