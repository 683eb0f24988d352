/*
 * Checks the messages the launcher shows for its outcomes and how they are broken into lines. The
 * reports are filled in by hand, so no launcher runs and outcomes that are hard to provoke, such
 * as a full disk, are covered too. Text turns a report into one message, and Wrap then splits that
 * message to a given width.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "launcher/ParcelNotice.h"

namespace {

using Outcome = ParcelLauncher::Outcome;

// Leaves ownSize at its default; a test whose message quotes the size sets it afterwards.
ParcelLauncher::Report Report(Outcome outcome, std::string subject = {}, std::string reason = {}) {
  ParcelLauncher::Report report;
  report.outcome = outcome;
  report.subject = std::move(subject);
  report.reason = std::move(reason);
  return report;
}

// Compared whole, down to the two blanks between the sentences, unlike the other messages, which
// are checked by fragments.
TEST(ParcelNotice, ThePlayerMissingInTheDialogsOwnWords) {
  EXPECT_STREQ(ParcelNotice::kTitle, "Vadid Lumora Music File");
  EXPECT_STREQ(ParcelNotice::kButton, "Close");
  EXPECT_EQ(ParcelNotice::Text(Report(Outcome::kNotInstalled)),
            "Vadid Lumora Tonefold Dida Player has not been detected on your computer.  You must "
            "properly install Vadid Lumora Tonefold Dida Player for this file to work.");
}

TEST(ParcelNotice, EveryOtherOutcomeSaysWhichAndWhat) {
  ParcelLauncher::Report tooShort = Report(Outcome::kSelfTooShort, "/d/x");
  tooShort.ownSize = 1234;
  struct Case {
    ParcelLauncher::Report report;
    std::vector<std::string> says;
  } cases[] = {
      {Report(Outcome::kNoPlayerPath), {"registered", "without the place of its program"}},
      {Report(Outcome::kPlayerNotProgram, "/opt/tb", "not a file"),
       {"registered at \"/opt/tb\"", "not a program (not a file)", "properly install"}},
      {Report(Outcome::kPlayerNotStarted, "/opt/tb", "Exec format error"),
       {"at \"/opt/tb\" could not be started (Exec format error)", "properly install"}},
      {Report(Outcome::kSelfUnreadable, "/d/x", "Input/output error"),
       {"cannot read itself: \"/d/x\" (Input/output error)", "Get this file again"}},
      {tooShort, {"holds no music: \"/d/x\" is 1234 bytes, less than the 53248"}},
      {Report(Outcome::kMixNotWritten, "/ro", "No space left on device"),
       {"written into the folder \"/ro\" (No space left on device)", "Move this file"}},
  };
  for (const Case& c : cases) {
    const std::string text = ParcelNotice::Text(c.report);
    for (const std::string& fragment : c.says)
      EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
  }
  // A successful start has nothing to tell, so its text is empty.
  EXPECT_EQ(ParcelNotice::Text(Report(Outcome::kStarted)), "");
}

// A line may be exactly as long as the width: "one two" fits in 7, and "Sentence one.  Two" has 18
// characters, so it stays whole at 18 and breaks at 17. Blanks at a break or at either end are
// dropped, while double blanks inside a line stay. At width 6 the 20-character path starts on a
// new line and is cut into 6, 6, 6 and 2, and the remaining "me" still shares its line with "b".
TEST(ParcelNotice, WrapsAtBlanksAndCutsOnlyWhatIsLongerThanALine) {
  struct Case {
    std::string text;
    size_t width;
    std::string wrapped;
  } cases[] = {
      {"one two three", 7, "one two\nthree"},
      {"one two three", 100, "one two three"},
      {"Sentence one.  Two", 18, "Sentence one.  Two"},
      {"Sentence one.  Two", 17, "Sentence one.\nTwo"},
      {"a /very/long/path/name b", 6, "a\n/very/\nlong/p\nath/na\nme b"},
      {"  leading and trailing  ", 8, "leading\nand\ntrailing"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParcelNotice::Wrap(c.text, c.width), c.wrapped) << c.text << " / " << c.width;
  }
}

TEST(ParcelNotice, EveryMessageFitsTheBoxLineByLine) {
  // 152 characters without a blank, to put a long unbroken word into the messages that quote the
  // subject.
  const std::string longPath = "/home/someone/Downloads/" + std::string(120, 'x') + "/tunebox";
  // kStarted is left out because its empty text would fail the assertion below.
  for (Outcome outcome :
       {Outcome::kNotInstalled, Outcome::kNoPlayerPath, Outcome::kPlayerNotProgram,
        Outcome::kPlayerNotStarted, Outcome::kSelfUnreadable, Outcome::kSelfTooShort,
        Outcome::kMixNotWritten}) {
    const std::string text = ParcelNotice::Text(Report(outcome, longPath, "Permission denied"));
    ASSERT_FALSE(text.empty());
    const std::string wrapped = ParcelNotice::Wrap(text, ParcelNotice::kLineChars);
    std::istringstream lines(wrapped);
    std::string line, joined;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), ParcelNotice::kLineChars) << line;
      EXPECT_FALSE(line.empty());
      joined += line;
    }
    // Wrap drops blanks at breaks, so the text and the joined lines can be compared only with all
    // blanks removed from both. getline has already taken the line breaks out of the joined side,
    // so this also requires that Text puts none in itself.
    std::string squeezed;
    for (char ch : text)
      if (ch != ' ') squeezed += ch;
    std::string joinedSqueezed;
    for (char ch : joined)
      if (ch != ' ') joinedSqueezed += ch;
    EXPECT_EQ(joinedSqueezed, squeezed) << "nothing lost but blanks";
  }
}

}  // namespace
