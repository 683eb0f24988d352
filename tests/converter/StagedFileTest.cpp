/*
 * Checks that StagedFile collects its data in a hidden temporary file and puts it under the
 * target's name only on Commit. The tests go through Create, a write to fd() and then Commit, or
 * leave Commit out, and look at the folder afterwards for the target's text, permissions and
 * leftovers. Each one has its own TempFolder, so entry counts are not disturbed by other tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "converter/StagedFile.h"
#include "tests/converter/ConverterTestSupport.h"

using convertertest::ReadText;

namespace {

// The iterator skips "." and ".." but does visit other dot files, so a forgotten temporary file
// raises the count.
size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

}  // namespace

TEST(StagedFileTest, TheFileAppearsUnderItsNameOnlyWhenCommitted) {
  TempFolder folder;
  const std::string target = folder / "VuruZize.wav";
  auto staged = StagedFile::Create(target);
  ASSERT_TRUE(staged) << staged.error();
  // A rename cannot cross file systems; a temporary file in the target's own folder stays on the
  // same one.
  EXPECT_EQ(std::filesystem::path(staged->tempPath()).parent_path(),
            std::filesystem::path(folder.path()));
  EXPECT_EQ(std::filesystem::path(staged->tempPath()).filename().string()[0], '.');
  ASSERT_EQ(::write(staged->fd(), "song", 4), 4);
  EXPECT_FALSE(std::filesystem::exists(target));
  auto committed = staged->Commit();
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(ReadText(target), "song");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
  // A staged file can be committed once; a second call must report failure.
  EXPECT_FALSE(staged->Commit());
}

TEST(StagedFileTest, AnUncommittedFileLeavesNothingBehindAndKeepsTheOldOne) {
  TempFolder folder;
  const std::string target = folder / "VuruZize.wav";
  { std::ofstream(target) << "old"; }
  {
    // Declared in an inner block so that its destructor has run before the folder is checked.
    auto staged = StagedFile::Create(target);
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_EQ(::write(staged->fd(), "new", 3), 3);
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(StagedFileTest, CommitReplacesAnOlderFileWithUmaskPermissions) {
  TempFolder folder;
  const std::string target = folder / "VuruZize.wav";
  { std::ofstream(target) << "old"; }
  // The mask belongs to the whole process, so the old one is put back right after Create, before
  // an assertion can leave the test.
  const mode_t mask = ::umask(022);
  auto staged = StagedFile::Create(target);
  ::umask(mask);
  ASSERT_TRUE(staged) << staged.error();
  ASSERT_EQ(::write(staged->fd(), "new", 3), 3);
  ASSERT_TRUE(staged->Commit());
  EXPECT_EQ(ReadText(target), "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // 0666 with the bits of mask 022 removed is 0644.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(StagedFileTest, AMissingFolderIsAClearFailure) {
  TempFolder folder;
  auto staged = StagedFile::Create(folder / "absent/VuruZize.wav");
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.error().find("No such file"), std::string::npos) << staged.error();
}
