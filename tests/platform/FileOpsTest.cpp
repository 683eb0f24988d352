#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/FileOps.h"
#include "platform/ProgramFolder.h"

namespace {

std::string Fresh(const std::string& name) {
  const std::string path = testing::TempDir() + "fileops-" + name;
  std::filesystem::remove_all(path);
  return path;
}

TEST(FileOpsTest, ExistsDeleteAndRefusals) {
  const std::string dir = Fresh("a");
  ASSERT_TRUE(FileOps::CreateFolder(dir));
  EXPECT_TRUE(FileOps::CreateFolder(dir));  // already there
  EXPECT_TRUE(FileOps::FolderExists(dir));
  EXPECT_FALSE(FileOps::FileExists(dir));
  const std::string file = dir + "/VuruZize.wma";
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileOps::FileExists(file));
  EXPECT_TRUE(FileOps::Delete(file));
  EXPECT_FALSE(FileOps::FileExists(file));
  std::string why;
  EXPECT_FALSE(FileOps::Delete(file, &why));
  EXPECT_NE(why.find(file), std::string::npos);
  EXPECT_FALSE(FileOps::Delete(dir, &why));
  EXPECT_NE(why.find("folder"), std::string::npos);
  EXPECT_FALSE(FileOps::CreateFolder(dir + "/missing/deeper"));
  if (geteuid() != 0) {
    // A folder without write permission refuses the deletion.
    std::ofstream(dir + "/kept") << "x";
    chmod(dir.c_str(), 0500);
    EXPECT_FALSE(FileOps::Delete(dir + "/kept", &why));
    chmod(dir.c_str(), 0700);
  }
}

TEST(FileOpsTest, ListsByPatternWithoutCaseSorted) {
  const std::string dir = Fresh("list");
  ASSERT_TRUE(FileOps::CreateFolder(dir));
  for (const char* name : {"b.kvs", "A.KVS", "c.kvm", "Marzet.kvs", ".hidden.kvs"})
    std::ofstream(dir + "/" + name) << "x";
  ASSERT_TRUE(FileOps::CreateFolder(dir + "/Current"));
  std::vector<std::string> names;
  for (const FolderEntry& e : FileOps::ListFolder(dir, "*.kvs")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.kvs", "A.KVS", "Marzet.kvs", "b.kvs"}));
  const auto all = FileOps::ListFolder(dir, "*.*");
  EXPECT_EQ(all.size(), 6u);
  auto current = std::find_if(all.begin(), all.end(),
                              [](const FolderEntry& e) { return e.name == "Current"; });
  ASSERT_NE(current, all.end());
  EXPECT_TRUE(current->isFolder);
  EXPECT_TRUE(FileOps::ListFolder(dir + "/none", "*").empty());
  EXPECT_TRUE(FileOps::Matches("music.KVM", "*.kvm"));
  EXPECT_FALSE(FileOps::Matches("music.kvm.txt", "*.kvm"));
}

// Only a regular file opens: a FIFO is refused at once (a blocking open would
// wait for a writer forever), as are folders and missing paths.
TEST(FileOpsTest, OpenRegularFileRefusesWhatIsNotAFileWithoutBlocking) {
  std::string folder = std::filesystem::temp_directory_path().string() + "/tb-open-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string file = folder + "/song.kvm";
  std::ofstream(file) << "12345";
  const std::string fifo = folder + "/fifo.kvm";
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
    std::string why;
    uint64_t size = 99;
    std::FILE* f = FileOps::OpenRegularFile(c.path, &why, &size);
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
      EXPECT_EQ(size, 5u);
      EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u);  // reads block as usual, and end
      EXPECT_STREQ(text, "12345");
      std::fclose(f);
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_EQ(size, 99u);
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
  const std::string& folder = ProgramFolder::Path();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(FileOps::FolderExists(folder));
  EXPECT_TRUE(FileOps::FileExists(ProgramFolder::Join("test_platform")));
  EXPECT_EQ(ProgramFolder::Join("LumoraTB.ini"), folder + "/LumoraTB.ini");
}

}  // namespace
