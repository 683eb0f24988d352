/*
 * Builds small packs with PackBuilder and checks them from two sides. The first tests read the raw
 * bytes of Build() through GetU32 and DirWord, so the layout of the directory is pinned word by
 * word and not only through the reader. Later ones open the result with PackOpenMemory or PackOpen
 * and fetch entries, which shows that builder and reader agree. The WriteFile tests add the file
 * system: what an older file turns into, what stays after a failure, and that no temporary is left
 * beside the target.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "player/mix/PackFile.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/authoring/PackBuilder.h"

using mixtest::DirWord;
using mixtest::GetU32;

namespace {

// zlib reads length as the room in out and overwrites it with the bytes produced. Both checks are
// needed: a stream that inflates to fewer bytes than the directory claims still returns Z_OK, and
// only the length gives it away.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, size_t unpacked) {
  std::vector<uint8_t> out(unpacked);
  uLongf length = static_cast<uLongf>(unpacked);
  EXPECT_EQ(uncompress(out.data(), &length, data, static_cast<uLong>(size)), Z_OK);
  EXPECT_EQ(length, unpacked);
  return out;
}

TEST(PackBuilder, LaysOutDirectoryAndDataBackToBack) {
  PackBuilder b;
  const std::vector<uint8_t> one = {1, 2, 3}, two = mixtest::NoiseBytes(50);
  EXPECT_EQ(b.Add(one, PackBuilder::Storage::Stored), 0);
  EXPECT_EQ(b.Add(two, PackBuilder::Storage::Stored), 1);
  const std::vector<uint8_t> f = b.Build();
  // A 4-byte count and two directory records of four 32-bit words take 4 + 32 = 36 bytes, so the
  // data of entry 0 starts at 36 and that of entry 1 at 36 + 3 = 39. The whole file is 89 bytes.
  ASSERT_EQ(f.size(), 4u + 2 * 16 + 3 + 50);
  EXPECT_EQ(GetU32(f, 0), 2u);
  EXPECT_EQ(GetU32(f, DirWord(0, 0)), 36u);
  EXPECT_EQ(GetU32(f, DirWord(0, 1)), 3u);
  // Word 2 is the compressed size, and 0 there marks content kept as it is. Word 3 is the reserved
  // word, 0 unless SetReserved gives it a value.
  EXPECT_EQ(GetU32(f, DirWord(0, 2)), 0u);
  EXPECT_EQ(GetU32(f, DirWord(0, 3)), 0u);
  EXPECT_EQ(GetU32(f, DirWord(1, 0)), 39u);
  EXPECT_EQ(GetU32(f, DirWord(1, 1)), 50u);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), f.begin() + 36));
  EXPECT_TRUE(std::equal(two.begin(), two.end(), f.begin() + 39));
}

TEST(PackBuilder, StorageChoices) {
  const std::vector<uint8_t> zeros(4000, 0), noise = mixtest::NoiseBytes(4000);
  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    PackBuilder::Storage storage;
    bool compressed;
  };
  // Noise does not shrink under deflate, so it separates the two modes: Compressed keeps the zlib
  // stream even at a loss, while Smallest falls back to the plain bytes.
  const std::vector<Case> cases = {
      {"stored zeros", zeros, PackBuilder::Storage::Stored, false},
      {"compressed zeros", zeros, PackBuilder::Storage::Compressed, true},
      {"compressed noise, even though larger", noise, PackBuilder::Storage::Compressed, true},
      {"smallest zeros", zeros, PackBuilder::Storage::Smallest, true},
      {"smallest noise", noise, PackBuilder::Storage::Smallest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackBuilder b;
    b.Add(c.content, c.storage);
    const std::vector<uint8_t> f = b.Build();
    // A nonzero stored is the length of the zlib stream in the file. When it is 0 the content lies
    // there plain, and its length is the unpacked size in word 1.
    const uint32_t offset = GetU32(f, DirWord(0, 0)), stored = GetU32(f, DirWord(0, 2));
    EXPECT_EQ(GetU32(f, DirWord(0, 1)), c.content.size());
    EXPECT_EQ(stored != 0, c.compressed);
    if (c.compressed) {
      ASSERT_EQ(offset + stored, f.size());
      EXPECT_EQ(Inflate(f.data() + offset, stored, c.content.size()), c.content);
    } else {
      // This has to stop the test on a mismatch, since std::equal below reads content.size() bytes
      // from offset without looking for the end of f.
      ASSERT_EQ(offset + c.content.size(), f.size());
      EXPECT_TRUE(std::equal(c.content.begin(), c.content.end(), f.begin() + offset));
    }
  }
}

TEST(PackBuilder, EmptyEntriesReservedWordsAndGaps) {
  PackBuilder b;
  b.Add({7, 7});
  EXPECT_EQ(b.AddEmpty(), 1);
  EXPECT_EQ(b.Add({}, PackBuilder::Storage::Compressed), 2);  // no content is an empty entry
  b.Add({9}, PackBuilder::Storage::Stored);
  b.SetReserved(0, 0xCAFEF00Du);
  b.SetGapBefore(3, 5);
  EXPECT_EQ(b.entryCount(), 4);
  const std::vector<uint8_t> f = b.Build();
  EXPECT_EQ(GetU32(f, DirWord(0, 3)), 0xCAFEF00Du);
  for (int i : {1, 2}) {
    EXPECT_EQ(GetU32(f, DirWord(i, 1)), 0u);
    EXPECT_EQ(GetU32(f, DirWord(i, 2)), 0u);
  }
  const uint32_t third = GetU32(f, DirWord(3, 0));
  // Count 4, four records of 16, the two bytes of entry 0 and the gap of 5 give 75. The two empty
  // entries add nothing to the data, so the gap fills bytes 70 to 74.
  EXPECT_EQ(third, 4u + 4 * 16 + 2 + 5);
  EXPECT_EQ(f.at(third), 9);
  EXPECT_NE(f.at(third - 1), 0);  // filler, not zeros

  PackPtr pack(PackOpenMemory(f.data(), f.size()));
  ASSERT_TRUE(pack);
  // Starts at 1 so that the 0 expected below proves the reader sets the size even when it returns
  // null for an empty entry.
  uint32_t size = 1;
  EXPECT_EQ(PackReadEntry(pack.get(), 1, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EntryBuffer last(static_cast<uint8_t*>(PackReadEntry(pack.get(), 3, &size)));
  ASSERT_TRUE(last);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(last.get()[0], 9);
}

TEST(PackBuilder, NoEntries) {
  const std::vector<uint8_t> f = PackBuilder().Build();
  EXPECT_EQ(f, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// directory_iterator gives names in no fixed order, so they are sorted before a test compares them
// with a list.
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PackBuilder, WriteFileReplacesAtomicallyAndLeavesNoTemporary) {
  TempFolder dir{"pack-builder"};
  const std::string path =
      mixtest::WriteBytes(dir / "out.kvs", {1, 2, 3});  // an older file to replace
  PackBuilder b;
  b.Add(std::vector<uint8_t>(300, 'a'));
  b.Add({5, 6, 7}, PackBuilder::Storage::Stored);
  const Status written = b.WriteFile(path);
  ASSERT_TRUE(written) << written.error();
  // Build() runs a second time here, after WriteFile, so this also requires that building leaves
  // the builder unchanged and gives the same bytes again.
  EXPECT_EQ(mixtest::ReadFileBytes(path), b.Build());
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"out.kvs"});

  PackPtr pack(PackOpen(path.c_str()));
  ASSERT_TRUE(pack);
  uint32_t size = 0;
  EntryBuffer first(static_cast<uint8_t*>(PackReadEntry(pack.get(), 0, &size)));
  ASSERT_TRUE(first);
  EXPECT_EQ(std::vector<uint8_t>(first.get(), first.get() + size), std::vector<uint8_t>(300, 'a'));
}

TEST(PackBuilder, WriteFileFailureSaysWhyAndLeavesNothing) {
  TempFolder dir{"pack-builder"};
  PackBuilder b;
  b.Add({1});
  const Status noFolder = b.WriteFile(dir / "no-such-folder/out.kvm");
  ASSERT_FALSE(noFolder);
  EXPECT_NE(noFolder.error().find("out.kvm"), std::string::npos) << noFolder.error();

  // A folder in the way: the rename fails, the folder and its content stay.
  std::filesystem::create_directories(dir / "taken/inside");
  const Status taken = b.WriteFile(dir / "taken");
  ASSERT_FALSE(taken);
  EXPECT_FALSE(taken.error().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken/inside"));
  // The listing covers the top level only, where a temporary left beside the target would show up
  // as a second name.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
