/*
 * Runs small system programs as real children to pin down how a process is started, waited for,
 * polled, located and reaped, then takes a named lock twice to see the second taker refused.
 * Children report back through files in a temporary folder or through exit codes, so a test waits
 * for the child before it reads what the child wrote. The lock test joins both halves by using a
 * child as the rival holder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "platform/FileOps.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(ProcessTest, StartsByArgumentVectorWithoutAShell) {
  const TempFolder temp("process");
  const std::string out = temp / "arg.txt";
  // One argument with spaces and shell characters arrives intact.
  const std::string arg = "VuruZize song; $(echo no) 'x'.wma";
  // The second "sh" becomes $0, so arg is $1 and out is $2. If another shell stood in between, it
  // would expand $(echo no) and strip the quotes before printf saw them.
  auto p = Process::Start({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", arg, out});
  ASSERT_TRUE(p) << p.error();
  EXPECT_GT(p->pid(), 0);
  EXPECT_EQ(p->Wait(), 0);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, arg);
}

TEST(ProcessTest, StartsInTheWorkingFolderGiven) {
  const TempFolder temp("process");
  const std::string folder = temp / "work";
  ASSERT_TRUE(FileOps::CreateFolder(folder));
  auto p = Process::Start({"sh", "-c", "pwd > here.txt"}, folder);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->Wait(), 0);
  std::ifstream in(folder + "/here.txt");
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, folder);
  // A folder the child cannot enter is no place to start it.
  auto nowhere = Process::Start({"true"}, temp / "missing");
  // Either outcome will do: Start may fail, or the child may start and exit with an error. Wait is
  // called only on a child that did start.
  EXPECT_TRUE(!nowhere || nowhere->Wait() != 0);
}

TEST(ProcessTest, ExitCodesPollingAndMissingPrograms) {
  auto p = Process::Start({"false"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Wait(), 1);
  EXPECT_FALSE(p->running());
  auto sleeper = Process::Start({"sleep", "5"});
  ASSERT_TRUE(sleeper);
  EXPECT_FALSE(sleeper->Poll());
  kill(sleeper->pid(), SIGKILL);
  // A killed child has no exit code of its own, so Wait reports 128 plus the signal number:
  // SIGKILL is 9, which gives 137.
  EXPECT_EQ(sleeper->Wait(), 128 + SIGKILL);
  EXPECT_TRUE(sleeper->Poll());

  auto missing = Process::Start({"no-such-program-here"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no-such-program-here"), std::string::npos);
  EXPECT_FALSE(Process::Start({}));
}

TEST(ProcessTest, LooksInTheProgramFolderBeforePath) {
  EXPECT_EQ(Process::Locate("test_platform"), ProgramFolder::Join("test_platform"));
  EXPECT_EQ(Process::Locate("sh").empty(), false);
  EXPECT_EQ(Process::Locate("/no/such/thing"), "");
}

TEST(ProcessTest, DetachedChildrenAreReaped) {
  pid_t pid;
  {
    auto p = Process::Start({"true"});
    ASSERT_TRUE(p);
    pid = p->pid();
  }  // the destructor hands it to a reaper
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) < 0) break;  // ECHILD: reaped
    usleep(10000);
  }
  EXPECT_LT(waitpid(pid, nullptr, WNOHANG), 0);
}

TEST(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstGoes) {
  const std::string name = "TuneboxTestMutex-" + std::to_string(getpid());
  {
    auto first = InstanceLock::Acquire(name);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->held());
    // Another process cannot take it (flock is per open file, so a child
    // opening the file is a true second holder).
    const std::string path = InstanceLock::PathFor(name);
    auto probe = Process::Start({"flock", "-n", path, "true"});
    // The probe is skipped where the flock tool cannot be started. Its -n flag makes it fail at
    // once on a held lock instead of waiting.
    if (probe) {
      EXPECT_NE(probe->Wait(), 0);
    }
    auto second = InstanceLock::Acquire(name);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), InstanceLock::kHeldMessage);
  }
  auto again = InstanceLock::Acquire(name);
  EXPECT_TRUE(again);
  DiscardResult(FileOps::Delete(InstanceLock::PathFor(name)));  // the lock file stays by design
  // A slash in the name becomes an underscore, so the name cannot point into a subfolder.
  EXPECT_NE(InstanceLock::PathFor("a/b").find("a_b.lock"), std::string::npos);
}

}  // namespace
