/*
 * Checks that a failure and its reason travel unchanged from the step that failed to the outermost
 * caller. Small helpers chain steps through TB_TRY and write down each step they reach, so the
 * tests can see where the chain stopped as well as what it returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Result.h"

namespace {

Status Step(std::vector<std::string>& trail, const std::string& name, bool succeed) {
  // The name is noted before the outcome is decided, so a failed step appears in the trail too.
  trail.push_back(name);
  if (!succeed) return Fail(name + " failed");
  return Ok();
}

Result<int> TwoSteps(std::vector<std::string>& trail, bool first, bool second) {
  TB_TRY(Step(trail, "first", first));
  TB_TRY(Step(trail, "second", second));
  return 42;
}

Status FromValue(Result<int> r) {
  // Here the macro gets a named result rather than a call, and the value inside is dropped.
  TB_TRY(r);
  return Ok();
}

}  // namespace

TEST(Result, StatusCarriesSuccessOrTheReason) {
  Status good = Ok();
  EXPECT_TRUE(good.ok());
  EXPECT_TRUE(static_cast<bool>(good));
  Status bad = Fail("disk full");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error(), "disk full");
}

TEST(Result, TryStopsAtTheFirstFailureAndPassesItsReasonOn) {
  struct Case {
    bool first, second;
    std::vector<std::string> trail;
    std::string error;  // empty: success
  };
  // In the second case the later step would succeed, so its absence from the trail shows that it
  // was not run.
  const Case cases[] = {
      {true, true, {"first", "second"}, ""},
      {false, true, {"first"}, "first failed"},
      {true, false, {"first", "second"}, "second failed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> trail;
    Result<int> r = TwoSteps(trail, c.first, c.second);
    EXPECT_EQ(trail, c.trail);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), 42);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Result, TryTakesAValuedResultToo) {
  EXPECT_TRUE(FromValue(7).ok());
  Status bad = FromValue(Fail("no such mix"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no such mix");
}
