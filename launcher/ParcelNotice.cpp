/*
 * Turns a launch report into words for the user in two independent steps. Text picks one paragraph
 * by outcome and works in the report's subject and, where there is one, the system's reason. Wrap
 * then breaks that paragraph for the box; Text adds no line breaks itself, so the unwrapped form
 * also suits a terminal.
 */
#include "launcher/ParcelNotice.h"

#include <cstdio>

#include "launcher/ParcelFile.h"

namespace {

constexpr char kPlayer[] = "Vadid Lumora Tonefold Dida Player";
constexpr char kInstall[] =
    "You must properly install Vadid Lumora Tonefold Dida Player for this file to work.";
constexpr char kCopyAgain[] = "Get this file again and run the new copy.";

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

std::string WithReason(const std::string& reason) {
  // Brings its own leading blank, so an empty reason leaves no gap or empty brackets.
  return reason.empty() ? std::string() : " (" + reason + ")";
}

}  // namespace

std::string ParcelNotice::Text(const ParcelLauncher::Report& report) {
  using Outcome = ParcelLauncher::Outcome;
  const std::string player = kPlayer;
  switch (report.outcome) {
    case Outcome::kStarted:
      return {};
    case Outcome::kNotInstalled:
      return player + " has not been detected on your computer.  " + kInstall;
    case Outcome::kNoPlayerPath:
      return player + " is registered on your computer, but without the place of its program.  " +
             kInstall;
    case Outcome::kPlayerNotProgram:
      return player + " is registered at " + Quoted(report.subject) +
             ", but that is not a program" + WithReason(report.reason) + ".  " + kInstall;
    case Outcome::kPlayerNotStarted:
      return player + " at " + Quoted(report.subject) + " could not be started" +
             WithReason(report.reason) + ".  " + kInstall;
    case Outcome::kSelfUnreadable:
      return "This music file cannot read itself: " + Quoted(report.subject) +
             WithReason(report.reason) + ".  " + kCopyAgain;
    case Outcome::kSelfTooShort: {
      char sizes[96];
      // Room to spare: 41 fixed characters, at most 20 digits, 5 more and the final zero make 67.
      std::snprintf(sizes, sizeof sizes, "%llu bytes, less than the %llu of its player part",
                    report.ownSize, static_cast<unsigned long long>(ParcelFile::kHeadSize));
      return "This music file holds no music: " + Quoted(report.subject) + " is " + sizes + ".  " +
             kCopyAgain;
    }
    case Outcome::kMixNotWritten:
      return "The music cannot be written into the folder " + Quoted(report.subject) +
             WithReason(report.reason) +
             ".  Move this file into a folder you can write to and run it there.";
  }
  return {};
}

std::string ParcelNotice::Wrap(const std::string& text, size_t width) {
  // With no width the cutting loop below would take 0 characters each time and never end.
  if (width == 0) return text;
  std::string out;
  size_t lineLength = 0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t wordStart = text.find_first_not_of(' ', i);
    if (wordStart == std::string::npos) break;
    const size_t gap = wordStart - i;
    size_t wordEnd = text.find(' ', wordStart);
    if (wordEnd == std::string::npos) wordEnd = text.size();
    i = wordEnd;
    size_t wordLength = wordEnd - wordStart;
    // The gap counts too and is kept as it was: at width 10, "aaaa  bbbb" fills a line exactly,
    // and a following "cc" starts the next.
    if (lineLength > 0 && lineLength + gap + wordLength <= width) {
      out.append(gap, ' ');
      out.append(text, wordStart, wordLength);
      lineLength += gap + wordLength;
      continue;
    }
    // A new line; a word longer than a line is cut into pieces of a line each.
    for (size_t from = wordStart; wordLength > 0;) {
      if (!out.empty()) out += '\n';
      const size_t take = wordLength < width ? wordLength : width;
      out.append(text, from, take);
      // The last piece stays open for more words: a 100-character path at width 48 gives 48, 48
      // and 4, leaving 44 characters on its line.
      lineLength = take;
      from += take;
      wordLength -= take;
    }
  }
  return out;
}
