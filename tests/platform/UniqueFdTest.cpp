/*
 * Checks the ownership rules of UniqueFd by asking the kernel, not just the object: the tests keep
 * the raw descriptor number and probe it with fcntl after the owner is destroyed, moved from,
 * reset, released or closed. A freed number is the first to be handed out again, so each probe for
 * a closed descriptor has to run before anything else opens one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "platform/UniqueFd.h"

namespace {

// Whether a descriptor number is open in this process.
bool IsOpen(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFdTest, ClosesWhatItOwnsExactlyOnce) {
  int number = -1;
  {
    UniqueFd fd(OpenNull());
    number = fd.get();
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(IsOpen(number));
  }
  EXPECT_FALSE(IsOpen(number)) << "closed when the owner goes";

  UniqueFd first(OpenNull());
  number = first.get();
  UniqueFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), number);
  UniqueFd third;
  third = std::move(second);
  EXPECT_EQ(third.get(), number);
  EXPECT_TRUE(IsOpen(number)) << "moving hands it on without closing";

  // Opened while third still holds the old descriptor, so the two numbers differ and the probe
  // after reset cannot hit a reused one.
  const int other = OpenNull();
  third.reset(other);
  EXPECT_FALSE(IsOpen(number)) << "reset closes the old one";
  EXPECT_EQ(third.get(), other);

  const int released = third.release();
  EXPECT_FALSE(third.valid());
  EXPECT_TRUE(IsOpen(released)) << "release gives it up unclosed";
  ::close(released);
}

TEST(UniqueFdTest, CloseReportsTheResult) {
  UniqueFd fd(OpenNull());
  const int number = fd.get();
  EXPECT_TRUE(fd.Close());
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(IsOpen(number));
  EXPECT_TRUE(fd.Close()) << "nothing held, nothing to fail";
  UniqueFd stale(number);  // a number that is no longer open
  EXPECT_FALSE(stale.Close());
}

}  // namespace
