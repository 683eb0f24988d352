/*
 * Exercises the file helpers on a real scratch folder: creating, deleting and listing, splitting
 * paths, and opening and writing through descriptors. Failures are checked along with their
 * reason, which comes as a message in some calls and through errno in others. The steps within a
 * test build on one another, since later checks use files and folders made earlier. A last test
 * checks that the program's own folder is found.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/FileOps.h"
#include "platform/ProgramFolder.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(FileOpsTest, ExistsDeleteAndRefusals) {
  const TempFolder temp("fileops");
  const std::string dir = temp / "a";
  ASSERT_TRUE(FileOps::CreateFolder(dir));
  EXPECT_TRUE(FileOps::CreateFolder(dir));  // already there
  EXPECT_TRUE(FileOps::FolderExists(dir));
  EXPECT_FALSE(FileOps::FileExists(dir));
  const std::string file = dir + "/VuruZize.wma";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileOps::FileExists(file));
  EXPECT_TRUE(FileOps::Delete(file).ok());
  EXPECT_FALSE(FileOps::FileExists(file));
  std::string why;
  // Deleting what is already gone counts as a failure, and the message names the path.
  EXPECT_FALSE(ReportTo(&why, FileOps::Delete(file)));
  EXPECT_NE(why.find(file), std::string::npos);
  EXPECT_FALSE(ReportTo(&why, FileOps::Delete(dir)));
  EXPECT_NE(why.find("folder"), std::string::npos);
  // CreateFolder makes a single level and fails because "missing" doesn't exist. CreateFolders
  // makes both levels, accepts a trailing slash and succeeds again when everything is there.
  EXPECT_FALSE(FileOps::CreateFolder(dir + "/missing/deeper"));
  EXPECT_TRUE(FileOps::CreateFolders(dir + "/missing/deeper/"));
  EXPECT_TRUE(FileOps::FolderExists(dir + "/missing/deeper"));
  EXPECT_TRUE(FileOps::CreateFolders(dir + "/missing/deeper"));
  std::ofstream(dir + "/plain") << "x";
  // "plain" is a file, so no folder can be made below it.
  EXPECT_FALSE(FileOps::CreateFolders(dir + "/plain/below-a-file"));
  if (geteuid() != 0) {
    // A folder without write permission refuses the deletion.
    std::ofstream(dir + "/kept") << "x";
    // Removing a file needs write permission on its folder, not on the file. The mode is put back
    // afterwards so that the scratch folder can be deleted.
    chmod(dir.c_str(), 0500);
    EXPECT_FALSE(ReportTo(&why, FileOps::Delete(dir + "/kept")));
    chmod(dir.c_str(), 0700);
  }
}

TEST(FileOpsTest, ListsByPatternWithoutCaseSorted) {
  const TempFolder temp("fileops");
  const std::string dir = temp / "list";
  ASSERT_TRUE(FileOps::CreateFolder(dir));
  for (const char* name : {"b.kvs", "A.KVS", "c.kvm", "Marzet.kvs", ".hidden.kvs"})
    std::ofstream(dir + "/" + name) << "x";
  ASSERT_TRUE(FileOps::CreateFolder(dir + "/Current"));
  std::vector<std::string> names;
  for (const FolderEntry& e : FileOps::ListFolder(dir, "*.kvs")) names.push_back(e.name);
  // Matching ignores case but sorting goes by byte value: '.' is 0x2E, 'A' 0x41, 'M' 0x4D and 'b'
  // 0x62, so "b.kvs" comes last. Hidden files are listed too.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.kvs", "A.KVS", "Marzet.kvs", "b.kvs"}));
  const auto all = FileOps::ListFolder(dir, "*.*");
  // Five files and one folder: "*.*" also matches "Current", which has no dot.
  EXPECT_EQ(all.size(), 6u);
  auto current = std::find_if(all.begin(), all.end(),
                              [](const FolderEntry& e) { return e.name == "Current"; });
  ASSERT_NE(current, all.end());
  EXPECT_TRUE(current->isFolder);
  // A missing folder gives an empty list, the same as a folder without matches.
  EXPECT_TRUE(FileOps::ListFolder(dir + "/none", "*").empty());
  EXPECT_TRUE(FileOps::Matches("music.KVM", "*.kvm"));
  // The pattern has to cover the whole name; ".kvm" in the middle isn't enough.
  EXPECT_FALSE(FileOps::Matches("music.kvm.txt", "*.kvm"));
}

TEST(FileOpsTest, FolderAndNameOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A bare name gets "." so that the folder can always be opened, and the root keeps its slash.
  // After a trailing slash the name is empty and the whole path before it is the folder.
  const Case cases[] = {
      {"/home/u/Mixes/VuruZize.kvm", "/home/u/Mixes", "VuruZize.kvm"},
      {"Mixes/VuruZize.kvm", "Mixes", "VuruZize.kvm"},
      {"VuruZize.kvm", ".", "VuruZize.kvm"},
      {"/VuruZize.kvm", "/", "VuruZize.kvm"},
      {"/home/u/Mixes/", "/home/u/Mixes", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileOps::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileOps::NameOf(c.path), c.name) << c.path;
  }
}

TEST(FileOpsTest, OpenAndWriteAllPutEveryByteOrSayWhy) {
  const TempFolder temp("fileops");
  const std::string path = temp / "writeall";
  std::string big(5 * 1024 * 1024 + 3, '\0');
  // The pattern repeats every 251 bytes, which doesn't divide a power-of-two block size, so a
  // block lost, repeated or misplaced changes the content.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  {
    UniqueFd fd = FileOps::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_TRUE(fd) << std::strerror(errno);
    EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0) << "never leaks into a started program";
    EXPECT_TRUE(FileOps::WriteAll(fd.get(), big.data(), big.size()));
    // Writing nothing succeeds, and the comparison below shows that it added nothing.
    EXPECT_TRUE(FileOps::WriteAll(fd.get(), big.data(), 0));
    ASSERT_TRUE(fd.Close());
  }
  std::ifstream in(path, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failing EXPECT_EQ would print both strings of five megabytes; the size is enough to spot a
  // short write.
  EXPECT_TRUE(back == big) << "size " << back.size();

  EXPECT_FALSE(FileOps::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0644));
  // The refused open's temporary UniqueFd is already destroyed when errno is read, so its
  // destructor must leave errno alone.
  EXPECT_EQ(errno, EEXIST);
  UniqueFd readOnly = FileOps::Open(path, O_RDONLY);
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(FileOps::WriteAll(readOnly.get(), "x", 1));
  EXPECT_EQ(errno, EBADF);
  DiscardResult(FileOps::Delete(path));  // the scratch file; the folder goes with the test
}

// Only a regular file opens: a FIFO is refused at once (a blocking open would
// wait for a writer forever), as are folders and missing paths.
TEST(FileOpsTest, OpenRegularFileRefusesWhatIsNotAFileWithoutBlocking) {
  const TempFolder temp("open");
  const std::string folder = temp.path();
  const std::string file = folder + "/song.kvm";
  std::ofstream(file) << "12345";
  const std::string fifo = folder + "/fifo.kvm";
  // No process holds the other end, so an ordinary blocking open for reading would hang the test
  // here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool opens;
    const char* says;
  };
  const Case cases[] = {
      {file, true, ""},
      {fifo, false, "not a regular file"},
      {folder, false, "a folder"},
      {folder + "/missing.kvm", false, "No such file"},
      {"", false, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(c.path);
    EXPECT_EQ(opened.ok(), c.opens);
    if (opened) {
      std::FILE* f = opened->file.get();
      EXPECT_EQ(opened->size, 5u);
      // Opening without waiting must not leave its mark: the file handed over has O_NONBLOCK off,
      // and close-on-exec stays set.
      EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
      // Eight zeroed bytes leave room for a terminator after the five read, which the string
      // comparison needs. Asking for more than the file holds also checks that reading stops at
      // its end.
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u);  // reads block as usual, and end
      EXPECT_STREQ(text, "12345");
    } else {
      EXPECT_NE(opened.error().find(c.says), std::string::npos) << opened.error();
    }
  }
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
  const std::string& folder = ProgramFolder::Path();
  ASSERT_FALSE(folder.empty());
  // Join puts the slash in itself, so a folder ending in one would give a double slash.
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(FileOps::FolderExists(folder));
  // Holds as long as this test program is built under that name; renaming it means changing this
  // line.
  EXPECT_TRUE(FileOps::FileExists(ProgramFolder::Join("test_platform")));
  EXPECT_EQ(ProgramFolder::Join("LumoraTB.ini"), folder + "/LumoraTB.ini");
}

}  // namespace
