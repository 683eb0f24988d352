/*
 * Checks a queue that holds player requests until they are taken all at once. Pushing a request
 * drops an older one that it replaces and puts the new one at the end, and past a fixed bound the
 * oldest go. One test compares short sequences in full, the other floods the queue and looks at
 * its size and its tail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mpris/MprisCommandQueue.h"

namespace {

using Kind = MprisCommand::Kind;

MprisCommand Of(Kind kind, double volume = 0, const char* uri = "") {
  return MprisCommand{kind, volume, uri};
}

TEST(MprisCommandQueue, DuplicatesGiveWayToTheNewestAndTheOldestGoesPastTheBound) {
  struct Case {
    const char* name;
    std::vector<MprisCommand> pushed;
    std::vector<MprisCommand> taken;
  };
  // What counts as a duplicate depends on the kind: a new volume replaces an older one even if the
  // numbers differ, while kOpenUri replaces only a request with the same address.
  const std::vector<Case> cases = {
      {"distinct requests keep their order",
       {Of(Kind::kPlay), Of(Kind::kStop), Of(Kind::kRaise)},
       {Of(Kind::kPlay), Of(Kind::kStop), Of(Kind::kRaise)}},
      {"an equal request moves to the end",
       {Of(Kind::kPlayPause), Of(Kind::kStop), Of(Kind::kPlayPause)},
       {Of(Kind::kStop), Of(Kind::kPlayPause)}},
      {"the last volume wins",
       {Of(Kind::kSetVolume, 0.2), Of(Kind::kPlay), Of(Kind::kSetVolume, 0.7)},
       {Of(Kind::kPlay), Of(Kind::kSetVolume, 0.7)}},
      {"mixes of different names are all kept",
       {Of(Kind::kOpenUri, 0, "file:///a.kvm"), Of(Kind::kOpenUri, 0, "file:///b.kvm"),
        Of(Kind::kOpenUri, 0, "file:///a.kvm")},
       {Of(Kind::kOpenUri, 0, "file:///b.kvm"), Of(Kind::kOpenUri, 0, "file:///a.kvm")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MprisCommandQueue queue;
    for (const MprisCommand& command : c.pushed) queue.Push(command);
    EXPECT_EQ(queue.TakeAll(), c.taken);
    EXPECT_EQ(queue.size(), 0u);
  }
}

TEST(MprisCommandQueue, AFloodStaysWithinTheBound) {
  MprisCommandQueue queue;
  // 200,000 toggles and as many different mixes: the toggle is one request,
  // and only the newest mixes wait.
  for (int i = 0; i < 200000; ++i) {
    queue.Push(Of(Kind::kPlayPause));
    queue.Push(Of(Kind::kOpenUri, 0, ("file:///" + std::to_string(i) + ".kvm").c_str()));
    // The bound is checked in every round, so a queue that grew and was trimmed only when taken
    // would fail.
    ASSERT_LE(queue.size(), MprisCommandQueue::kMaxCommands);
  }
  const std::vector<MprisCommand> taken = queue.TakeAll();
  ASSERT_EQ(taken.size(), MprisCommandQueue::kMaxCommands);
  EXPECT_EQ(taken.back().uri, "file:///199999.kvm");
  // Each round pushes the toggle before the mix, so the last round leaves them as the final two
  // entries.
  EXPECT_EQ(taken[taken.size() - 2].kind, Kind::kPlayPause);
}

}  // namespace
