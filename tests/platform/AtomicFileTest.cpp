/*
 * Drives AtomicFile against real files in a scratch folder and checks both what a call reports and
 * what the folder holds afterwards. The usual path is Create, then Write, then Commit, with
 * WriteWhole doing it in one call; a file discarded, dropped or failed on the way must leave the
 * old target and no temporary behind. Most tests run once with an unnamed temporary and once with
 * a named one, in the same folder, so each round has to restore what the next one expects. The
 * last part covers which names count as temporaries and how those left by other processes are
 * removed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Durability = AtomicFile::Durability;

// A file that can't be opened reads as an empty string, so a test that expects empty text needs
// another check that the file exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary object: by the end of the statement the text is flushed and the file
// closed. Older content is truncated, and a link at the path would be followed.
void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
// fails, the failure is recorded and the zeroed struct gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The span borrows the string's memory. Bytes("new") works as a call argument because the
// temporary string lives until the full expression ends; a span kept in a variable that way would
// dangle.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The name this process's temporary of `target` gets at a given attempt.
std::string TempName(const std::string& targetName, int attempt) {
  // The pid is read on each call, so a forked child would get other names than its parent. For
  // "VuruZize.wav" in process 1234, attempt 0 gives ".VuruZize.wav.1234-0.tmp".
  return "." + targetName + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
         ".tmp";
}

// Both ways to a temporary: an unnamed file (the default where the file system
// has it) and a hidden name from the start.
struct Way {
  const char* what;
  bool named;
};
const Way kWays[] = {{"unnamed", false}, {"named", true}};

class AtomicFileTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the folder is writable again by the time
  // temp_ goes, even when a failed ASSERT ended the test early.
  void TearDown() override {
    // A test may leave the folder read-only; the helper must still remove it.
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Hidden names are included, so a named temporary left behind shows up here; as a set, the
  // result doesn't depend on directory order.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static AtomicFile::Options OptionsFor(const Way& way,
                                        Durability durability = Durability::kSynced) {
    AtomicFile::Options options;
    options.durability = durability;
    options.namedTemporary = way.named;
    return options;
  }

  // Has to stay declared before dir_: members are initialised in order of declaration, and dir_ is
  // read from temp_.
  const TempFolder temp_{"atomicfile"};
  const std::string dir_ = temp_.path();
};

TEST_F(AtomicFileTest, TheFileAppearsUnderItsNameOnlyWhenCommitted) {
  for (const Way& way : kWays) {
    for (Durability durability : {Durability::kSynced, Durability::kRenameOnly}) {
      SCOPED_TRACE(std::string(way.what) +
                   (durability == Durability::kSynced ? ", synced" : ", rename only"));
      const std::string target = Path("VuruZize.wav");
      // From the second round on, the file committed in the round before is still there. The
      // listing checks below count on an empty folder: one name with a named temporary, none with
      // an unnamed one.
      fs::remove(target);
      auto file = AtomicFile::Create(target, OptionsFor(way, durability));
      ASSERT_TRUE(file) << file.error();
      if (way.named) {
        // Hidden, in the target's own folder (so the rename stays on one file system).
        EXPECT_EQ(fs::path(file->tempPath()).parent_path(), fs::path(dir_));
        EXPECT_EQ(fs::path(file->tempPath()).filename().string()[0], '.');
        EXPECT_TRUE(AtomicFile::IsTemporaryName(fs::path(file->tempPath()).filename(), target));
        EXPECT_EQ(Listing().size(), 1u);
      } else {
        EXPECT_TRUE(file->tempPath().empty());
        EXPECT_TRUE(Listing().empty()) << "an unnamed temporary shows in no listing";
      }
      // Two writes, so that "song" at the end shows that the second one appends.
      ASSERT_TRUE(file->Write("so", 2));
      ASSERT_TRUE(file->Write("ng", 2));
      EXPECT_FALSE(fs::exists(target));
      auto committed = file->Commit();
      ASSERT_TRUE(committed) << committed.error();
      EXPECT_EQ(ReadText(target), "song");
      EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.wav"}));
      // Finished is finished: no second commit, no more writing.
      EXPECT_FALSE(file->Commit());
      EXPECT_FALSE(file->Write("x", 1));
      EXPECT_EQ(ReadText(target), "song");
    }
  }
}

TEST_F(AtomicFileTest, AnUnfinishedFileLeavesNothingAndKeepsTheOldOne) {
  const std::string target = Path("VuruZize.wav");
  Put(target, "old");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    {  // goes away uncommitted
      // The block's end destroys the object with its three bytes written and no Commit called; the
      // destructor alone has to clean up.
      auto file = AtomicFile::Create(target, OptionsFor(way));
      ASSERT_TRUE(file) << file.error();
      ASSERT_TRUE(file->Write("new", 3));
    }
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.wav"}));

    auto discarded = AtomicFile::Create(target, OptionsFor(way));
    ASSERT_TRUE(discarded) << discarded.error();
    ASSERT_TRUE(discarded->Write("new", 3));
    discarded->Discard();
    // Discard ends the object for good: a later Commit must report failure, not publish the
    // discarded bytes.
    EXPECT_FALSE(discarded->Commit());
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.wav"}));

    // A moved-from object owns nothing: its end neither removes nor commits.
    std::optional<AtomicFile> owner;
    {
      auto moved = AtomicFile::Create(target, OptionsFor(way));
      ASSERT_TRUE(moved) << moved.error();
      // The temporary passes to owner, which outlives the block. If the emptied object still
      // cleaned up at the closing brace, the Commit below would have nothing to put in place.
      owner.emplace(std::move(moved.value()));
      ASSERT_TRUE(owner->Write("moved", 5));
    }
    EXPECT_EQ(ReadText(target), "old");
    ASSERT_TRUE(owner->Commit());
    EXPECT_EQ(ReadText(target), "moved");
    // The commit just above replaced the content; the next round expects "old" again.
    Put(target, "old");
  }
}

TEST_F(AtomicFileTest, PermissionsFollowTheOptions) {
  struct Case {
    const char* what;
    mode_t existing;  // 0: no older target
    AtomicFile::Options options;
    mode_t expected;
  };
  // Takes over the mode of an existing target. With no target to copy from, 0644 applies, which is
  // what the last case checks.
  AtomicFile::Options keep;
  keep.mode = 0644;
  keep.exactMode = true;
  keep.keepTargetMode = true;
  AtomicFile::Options exact;
  exact.mode = 0600;
  exact.exactMode = true;
  const Case cases[] = {
      {"a new file: 0666 less the umask", 0, {}, 0644},
      {"an older file's mode is not kept by default", 0600, {}, 0644},
      {"exact mode, umask or not", 0, exact, 0600},
      {"an older file's mode kept", 0640, keep, 0640},
      {"kept mode falls back to the exact mode", 0, keep, 0644},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.what) + ": " + c.what);
      const std::string target = Path("VuruZize.wav");
      fs::remove(target);
      if (c.existing) {
        Put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
      }
      AtomicFile::Options options = c.options;
      options.namedTemporary = way.named;
      // The umask belongs to the whole process, so it is fixed for this one call and put back
      // before any ASSERT can leave the test. With 022 a default file gets 0666 & ~022 = 0644,
      // while the exact modes must come out unchanged.
      const mode_t mask = ::umask(022);
      std::string error;
      const bool written = ReportTo(&error, AtomicFile::WriteWhole(target, Bytes("new"), options));
      ::umask(mask);
      ASSERT_TRUE(written) << error;
      EXPECT_EQ(ReadText(target), "new");
      EXPECT_EQ(ModeOf(target), c.expected);
    }
  }
}

TEST_F(AtomicFileTest, FailuresSayWhyAndLeaveEverythingAsItWas) {
  // A folder in the way of the target: refused before anything is written.
  fs::create_directories(Path("taken/inside"));
  // A target whose folder is missing.
  const std::string absent = Path("absent/VuruZize.wav");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    // The subfolder makes "taken" a folder with content, so the checks can show that a refusal
    // neither replaced nor emptied it. The message must give both the reason and the path.
    std::string error;
    EXPECT_FALSE(
        ReportTo(&error, AtomicFile::WriteWhole(Path("taken"), Bytes("x"), OptionsFor(way))));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_NE(error.find(Path("taken")), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(Path("taken/inside")));
    EXPECT_EQ(Listing(), (std::set<std::string>{"taken"}));

    // One that appears while the file is written: the rename fails.
    auto late = AtomicFile::Create(Path("late"), OptionsFor(way));
    ASSERT_TRUE(late) << late.error();
    // "late" was free when Create ran, so nothing could be refused then. The folder arrives in
    // between, which leaves Commit as the step that has to fail.
    fs::create_directories(Path("late/inside"));
    auto committed = late->Commit();
    ASSERT_FALSE(committed);
    EXPECT_NE(committed.error().find("in place"), std::string::npos) << committed.error();
    EXPECT_TRUE(fs::is_directory(Path("late/inside")));
    fs::remove_all(Path("late"));
    // With "late" removed by the test itself, any extra name here would be a temporary that the
    // failed Commit left behind.
    EXPECT_EQ(Listing(), (std::set<std::string>{"taken"}));

    // Create doesn't make the missing parent folder. Its error names the target asked for, not
    // just the system's reason.
    auto missing = AtomicFile::Create(absent, OptionsFor(way));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find(absent), std::string::npos) << missing.error();

    // /proc/self/fd is a folder nobody, not even root, can create files in.
    EXPECT_FALSE(AtomicFile::Create("/proc/self/fd/VuruZize.wav", OptionsFor(way)));
    // An empty path and one that ends in a slash name no file, so there is nothing to create.
    EXPECT_FALSE(AtomicFile::Create("", OptionsFor(way)));
    EXPECT_FALSE(AtomicFile::Create(dir_ + "/", OptionsFor(way)));
  }
  EXPECT_EQ(Listing(), (std::set<std::string>{"taken"}));
}

TEST_F(AtomicFileTest, AReadOnlyFolderRefusesAndKeepsItsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string target = Path("VuruZize.wav");
  Put(target, "old");
  // Read and search stay allowed but not write: the old file can still be looked at, but no name
  // can be added to the folder or replaced in it.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    std::string error;
    EXPECT_FALSE(ReportTo(&error, AtomicFile::WriteWhole(target, Bytes("new"), OptionsFor(way))));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.wav"}));
}

// A write the system refuses part way (here the file size limit, as a full
// disk would) ends the temporary at once: it can never be committed.
TEST_F(AtomicFileTest, AFailedWriteRemovesTheTemporary) {
  const std::string target = Path("VuruZize.wav");
  Put(target, "old");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    // The child reports through its exit code, as a gtest failure recorded there would stay in the
    // child's copy of memory. It leaves by _exit, which runs no destructors; otherwise its copy of
    // temp_ could delete the folder the parent is still using.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The limit and the signal it raises belong to the child alone.
      ::signal(SIGXFSZ, SIG_IGN);
      // The write asks for 12288 bytes against a limit of 4096. With SIGXFSZ ignored, going over
      // the limit makes the write fail with "File too large" instead of killing the child.
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
      auto file = AtomicFile::Create(target, OptionsFor(way));
      if (!file) ::_exit(11);
      const std::string big(3 * 4096, 'x');
      auto written = file->Write(big.data(), big.size());
      if (written) ::_exit(12);
      if (written.error().find("File too large") == std::string::npos) ::_exit(13);
      // An unnamed temporary has an empty path and nothing to look up. A named one must already be
      // gone here, straight after the failed Write.
      if (!file->tempPath().empty() && ::access(file->tempPath().c_str(), F_OK) == 0) ::_exit(14);
      if (file->Commit()) ::_exit(15);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child ended by itself; for one killed by a signal the exit code would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed (10 to 15)";
    EXPECT_EQ(ReadText(target), "old");
    // No destructor ran in the child, so a clean listing shows that the failed Write removed the
    // temporary itself.
    EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.wav"}));
  }
}

// Temporary names are taken with an exclusive create: whatever is planted at
// one (a file, a link to a file elsewhere, a dangling link) is passed by
// untouched, and when every name is taken the target is left as it was.
TEST_F(AtomicFileTest, TakenTemporaryNamesArePassedByUntouched) {
  const std::string target = Path("VuruZize.wav");
  const std::string elsewhere = Path("elsewhere.txt");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    // The second round needs a fresh start, as the first one leaves all temporary names taken. The
    // folder is recreated at the same path, so temp_ still removes it at the end.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    Put(target, "old");
    Put(elsewhere, "not yours");
    // Attempts 0, 1 and 2 are now occupied, which makes 3 the first free one. The names contain
    // this process's pid, so they are the very ones Create would try.
    Put(Path(TempName("VuruZize.wav", 0)), "planted");
    fs::create_symlink(elsewhere, Path(TempName("VuruZize.wav", 1)));
    // Opening this link for writing in the ordinary way would create "nowhere"; the check below
    // that it doesn't exist shows that the link was not followed.
    fs::create_symlink(Path("nowhere"), Path(TempName("VuruZize.wav", 2)));
    const std::set<std::string> planted = Listing();

    auto file = AtomicFile::Create(target, OptionsFor(way));
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->Write("new", 3));
    ASSERT_TRUE(file->Commit());
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ReadText(elsewhere), "not yours");
    EXPECT_EQ(ReadText(Path(TempName("VuruZize.wav", 0))), "planted");
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    // The target was in the listing before, so a replaced target and no added or removed name give
    // the same set.
    EXPECT_EQ(Listing(), planted);

    // Fills the remaining attempts up to kMaxNameAttempts - 1. The refusal is expected in both
    // rounds: the unnamed way, too, needs one of these names to replace an existing target.
    for (int n = 3; n < AtomicFile::kMaxNameAttempts; ++n)
      Put(Path(TempName("VuruZize.wav", n)), "");
    const std::set<std::string> full = Listing();
    std::string error;
    EXPECT_FALSE(ReportTo(&error, AtomicFile::WriteWhole(target, Bytes("newer"), OptionsFor(way))));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Listing(), full);
  }
}

TEST_F(AtomicFileTest, ALongNameStillGetsATemporary) {
  // The usual scheme would add at least nine bytes (two dots, a one-digit pid, "-0" and ".tmp"),
  // giving 263 and going over the limit. The temporary's name therefore has to be shortened, while
  // the target keeps its full name.
  const std::string name = std::string(250, 'n') + ".wav";  // 254 bytes, just within 255
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    std::string error;
    ASSERT_TRUE(
        ReportTo(&error, AtomicFile::WriteWhole(Path(name), Bytes("long"), OptionsFor(way))))
        << error;
    EXPECT_EQ(ReadText(Path(name)), "long");
    EXPECT_EQ(Listing(), (std::set<std::string>{name}));
  }
}

TEST_F(AtomicFileTest, WriteWholeWritesEmptyAndLargeFiles) {
  std::string large(3 * 1024 * 1024 + 7, '\0');
  // i * 31 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. Adding i /
  // 4096 shifts each block by one: byte 0 is 0 and byte 4096 is 1, so a swapped or repeated block
  // shows.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 4096);
  // The large text goes first, so the empty one has to replace three megabytes and leave none of
  // them.
  for (const std::string& text : {large, std::string()}) {
    ASSERT_TRUE(AtomicFile::WriteWhole(Path("VuruZize.kvm"), Bytes(text)).ok());
    EXPECT_EQ(ReadText(Path("VuruZize.kvm")), text);
  }
  // Also shows that the empty file exists, since ReadText would return the same for a missing one.
  EXPECT_EQ(Listing(), (std::set<std::string>{"VuruZize.kvm"}));
}

TEST(AtomicFileNames, OnlyTheSchemesOwnNamesAreTemporaries) {
  struct Case {
    const char* name;
    bool temporary;
  };
  // A match needs a dot, the target's exact name, a dot, digits, a hyphen, digits and ".tmp" with
  // nothing after it. In ".registry.ini.bak.123-0.tmp" the start fits, but "bak.123" stands where
  // the pid's digits belong.
  const Case cases[] = {
      {".registry.ini.123-0.tmp", true},
      {".registry.ini.4194304-99.tmp", true},
      {"registry.ini", false},
      {"registry.ini.lock", false},
      {".registry.ini.tmp", false},
      {".registry.ini.-0.tmp", false},
      {".registry.ini.123-.tmp", false},
      {".registry.ini.123.tmp", false},
      {".registry.ini.12a-0.tmp", false},
      {".registry.ini.123-0.tmpx", false},
      {".registry.ini.bak.123-0.tmp", false},  // another file's temporary
      {"registry.ini.123-0.tmp", false},
      {".Registry.ini.123-0.tmp", false},
  };
  for (const Case& c : cases) {
    // The target is passed as a full path and the candidate as a bare name, so just the path's
    // last part is compared.
    EXPECT_EQ(AtomicFile::IsTemporaryName(c.name, "/home/u/.config/tunebox/registry.ini"),
              c.temporary)
        << c.name;
  }
}

// Whatever is planted at the target's name: a link is replaced by the new
// file and what it points at stays as it was; a FIFO or a socket is refused
// at once (opening a FIFO would hang the writer) and stays.
TEST_F(AtomicFileTest, ALinkAtTheNameIsReplacedAndASpecialFileRefused) {
  const std::string elsewhere = Path("elsewhere.txt");
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.what);
    Put(elsewhere, "precious");
    fs::create_symlink(elsewhere, Path("skin.bmp"));
    // A writer that followed this link would create "nowhere" and leave the link standing; the
    // checks below look for both.
    fs::create_symlink(Path("nowhere"), Path("dangling.bmp"));
    std::string error;
    ASSERT_TRUE(
        ReportTo(&error, AtomicFile::WriteWhole(Path("skin.bmp"), Bytes("new"), OptionsFor(way))))
        << error;
    ASSERT_TRUE(ReportTo(
        &error, AtomicFile::WriteWhole(Path("dangling.bmp"), Bytes("new"), OptionsFor(way))))
        << error;
    EXPECT_EQ(ReadText(elsewhere), "precious");
    EXPECT_FALSE(fs::is_symlink(Path("skin.bmp")));
    EXPECT_EQ(ReadText(Path("skin.bmp")), "new");
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_EQ(ReadText(Path("dangling.bmp")), "new");
    // Both names must be free again, because create_symlink throws in the next round if something
    // is there.
    fs::remove(Path("skin.bmp"));
    fs::remove(Path("dangling.bmp"));

    ASSERT_EQ(::mkfifo(Path("fifo.bmp").c_str(), 0644), 0);
    EXPECT_FALSE(
        ReportTo(&error, AtomicFile::WriteWhole(Path("fifo.bmp"), Bytes("x"), OptionsFor(way))));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_fifo(Path("fifo.bmp")));
    fs::remove(Path("fifo.bmp"));
    EXPECT_EQ(Listing(), (std::set<std::string>{"elsewhere.txt"}));
  }
}

// Named temporaries of a writer that is gone are swept; those of a running
// process (this one) and every other name stay.
TEST_F(AtomicFileTest, StaleTemporariesOfDeadWritersAreSwept) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // The wait matters beyond the exit itself: until it is reaped, an ended child still holds its
  // pid and could pass for a running process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(::getpid());
  const std::string target = Path("VuruZize.wav");
  const std::vector<std::string> stale = {".VuruZize.wav." + dead + "-0.tmp",
                                          ".VuruZize.wav." + dead + "-3.tmp"};
  // Each name fails one condition: the target itself, a pid that still runs, another target's
  // temporary, and a name without the leading dot.
  const std::vector<std::string> kept = {"VuruZize.wav", ".VuruZize.wav." + live + "-0.tmp",
                                         ".VuruZize.wma." + dead + "-0.tmp",
                                         "VuruZize.wav." + dead + "-0.tmp"};
  for (const std::string& name : stale) Put(Path(name), "x");
  for (const std::string& name : kept) Put(Path(name), "x");
  EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(target), 2);
  EXPECT_EQ(Listing(), std::set<std::string>(kept.begin(), kept.end()));
}

// Unlike the sweep of stale temporaries, this removal must not depend on whether the writer still
// runs: 1234 and 99 are arbitrary pids that may well be in use, yet their files have to go.
TEST_F(AtomicFileTest, LeftoversOfAKilledWriterAreRemovedOnRequest) {
  const std::string target = Path("registry.ini");
  // The third name doesn't follow the temporary scheme; it goes because the predicate below
  // accepts it. "registry.ini.tmp.toolong" looks similar but is accepted by neither and stays.
  const std::vector<std::string> leftovers = {".registry.ini.1234-0.tmp", ".registry.ini.99-7.tmp",
                                              "registry.ini.tmp.Ab12Cd"};
  const std::vector<std::string> kept = {"registry.ini", "registry.ini.lock", ".other.ini.1-0.tmp",
                                         "registry.ini.tmp.toolong"};
  for (const std::string& name : leftovers) Put(Path(name), "x");
  for (const std::string& name : kept) Put(Path(name), "x");
  fs::create_directory(Path(".registry.ini.5-5.tmp"));  // a folder is never deleted
  // The predicate gets the bare file name, not the path, and adds to the built-in scheme instead
  // of replacing it: two matches by scheme and one by predicate make 3.
  const int removed = AtomicFile::RemoveLeftovers(
      target, [](const std::string& name) { return name == "registry.ini.tmp.Ab12Cd"; });
  EXPECT_EQ(removed, 3);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert(".registry.ini.5-5.tmp");
  EXPECT_EQ(Listing(), expected);
}

}  // namespace
