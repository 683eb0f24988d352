// Thread names as the system shows them: cut to its 15 bytes, and the
// platform's own helper thread (the reaper of detached children) named.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/Process.h"
#include "platform/ThreadName.h"
#include "tests/support/TaskNames.h"
#include "tests/support/WaitUntil.h"

TEST(ThreadName, ANameIsCutToWhatTheSystemKeeps) {
  struct Case {
    std::string set;
    std::string shown;
  };
  const Case cases[] = {
      {"tb-short", "tb-short"},
      {"tb-exactly-15ch", "tb-exactly-15ch"},
      {"tb-a-name-longer-than-fifteen", "tb-a-name-longe"},
  };
  for (const Case& c : cases) {
    std::string got;
    bool set = false;
    // The name is set on a short-lived thread so that the test's own thread keeps its name. The
    // join also makes it sound to read set and got afterwards.
    std::thread([&] {
      set = ThreadName::Set(c.set);
      got = ThreadName::Get();
    }).join();
    // Set counts as successful even when the name is cut: the 28-character one keeps its first 15.
    EXPECT_TRUE(set) << c.set;
    EXPECT_EQ(got, c.shown);
  }
}

TEST(ThreadName, TheReaperOfADetachedChildIsNamedWhileItWaits) {
  auto child = Process::Start({"sleep", "1"});
  ASSERT_TRUE(child);
  child->Detach();
  // The child sleeps for a second, which leaves time to see the reaper's name. The second wait
  // then sees the thread disappear once the child has ended.
  EXPECT_TRUE(WaitUntil([] { return TaskNames::Count("tb-reaper") == 1; }))
      << "the threads: " << TaskNames::Describe();
  EXPECT_TRUE(WaitUntil([] { return TaskNames::Count("tb-reaper") == 0; }))
      << "the reaper ends with the child; the threads: " << TaskNames::Describe();
}
