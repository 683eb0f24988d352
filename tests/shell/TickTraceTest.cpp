/*
 * Checks the text file that a TickTrace leaves behind: a line for each mark, holding the event
 * name and a time in nanoseconds. ReadTrace turns the file back into TraceLine records, and the
 * tests compare these with the marks they made. A TempFolder per test keeps the files of one test
 * away from the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "player/shell/TickTrace.h"
#include "tests/support/TempFolder.h"

namespace {

struct TraceLine {
  std::string event;
  long long ns = 0;
};

// A bad line is reported but still added, so the count stays that of the file. A file that cannot
// be opened gives an empty vector, so callers assert the size before they index.
std::vector<TraceLine> ReadTrace(const std::string& path) {
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    TraceLine line;
    std::string rest;
    fields >> line.event >> line.ns;
    EXPECT_FALSE(fields.fail()) << "malformed line: " << text;
    EXPECT_FALSE(fields >> rest) << "extra fields: " << text;
    lines.push_back(line);
  }
  return lines;
}

TEST(TickTraceTest, WritesOneLinePerMarkAsItHappens) {
  TempFolder folder("ticktrace");
  const std::string path = folder / "ticks.txt";
  TickTrace trace(path);
  ASSERT_TRUE(trace.on());
  const char* events[] = {"loading-end", "tick", "tick", "tick"};
  for (const char* event : events) trace.Mark(event);
  // Read while the trace is still open: nothing may wait in a buffer.
  const std::vector<TraceLine> lines = ReadTrace(path);
  ASSERT_EQ(lines.size(), std::size(events));
  // Taken after the last mark, so no mark may be later. The lower bound also catches a wrong unit:
  // a count in milliseconds would be a million times too small.
  const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].event, events[i]);
    EXPECT_LE(lines[i].ns, now);
    EXPECT_GT(lines[i].ns, now - 60'000'000'000LL) << "not the wall clock in nanoseconds";
    if (i > 0) {
      EXPECT_GE(lines[i].ns, lines[i - 1].ns);
    }
  }
}

TEST(TickTraceTest, AnEarlierTraceIsReplaced) {
  TempFolder folder("ticktrace");
  const std::string path = folder / "ticks.txt";
  // Each temporary is destroyed at its semicolon, so the first trace is gone before the second one
  // opens the same path.
  TickTrace(path).Mark("tick");
  TickTrace(path).Mark("loading-end");
  const std::vector<TraceLine> lines = ReadTrace(path);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].event, "loading-end");
}

TEST(TickTraceTest, OffWithoutAPathOrAWritableFile) {
  TempFolder folder("ticktrace");
  // No path, a file whose parent folder does not exist, and a path that is itself a folder.
  const std::string paths[] = {"", folder / "missing-folder/ticks.txt", folder.path()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TickTrace trace(path);
    EXPECT_FALSE(trace.on());
    trace.Mark("tick");  // nothing to write to, nothing happens
  }
  EXPECT_FALSE(FileOps::FolderExists(folder / "missing-folder"));
}

}  // namespace
