/*
 * Checks the package reader against files made by PackBuilder, both intact and damaged on purpose.
 * A package is a 4-byte entry count, then one 16-byte directory record per entry, then the data.
 * In a record, word 0 is the offset, word 1 the unpacked size and word 2 the stored size, which is
 * 0 for an entry kept uncompressed. The PackSource tests run once from a file and once from
 * memory, since both must behave alike. Damage to the count or directory length has to fail the
 * open, while damage to one entry has to fail that entry's read and leave its neighbours readable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/mix/PackFile.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/authoring/PackBuilder.h"

using mixtest::DirWord;
using mixtest::GetU32;
using mixtest::PutU32;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads an entry into a vector; nullopt-like: ok false when the read failed.
struct ReadResult {
  bool ok = false;
  // A start value that no test expects, so a size of 0 after a failed read proves that the reader
  // wrote it.
  uint32_t size = 0xDEADBEEF;
  std::vector<uint8_t> content;
  std::string error;
};

// The reader hands over a buffer that the caller owns. EntryBuffer takes it and releases it on
// return, so the content is copied out first and the result can outlive both buffer and pack.
ReadResult Read(PackFile* pack, int index) {
  ReadResult r;
  EntryBuffer buffer(static_cast<uint8_t*>(PackReadEntry(pack, index, &r.size, &r.error)));
  r.ok = buffer != nullptr;
  if (buffer) r.content.assign(buffer.get(), buffer.get() + r.size);
  return r;
}

// Opens the same bytes both ways the player does: from a file and from memory.
enum class Source { File, Memory };

class PackSource : public ::testing::TestWithParam<Source> {
 protected:
  PackPtr Open(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    if (GetParam() == Source::Memory)
      return PackPtr(PackOpenMemory(bytes.data(), bytes.size(), error));
    // Every call in a test writes the same pack.bin, so finish reading from one pack before
    // opening the next.
    return PackPtr(PackOpen(mixtest::WriteBytes(dir_ / "pack.bin", bytes).c_str(), error));
  }
  // A fixture member, so the folder outlasts the packs that a test body opens in it.
  TempFolder dir_{"mix"};
};

// Entries of every kind the builder makes, in one file.
struct Sample {
  // The entries are added in the order of contents, so entry i must read back as contents[i]; a
  // new entry needs its place in both.
  PackBuilder builder;
  std::vector<std::vector<uint8_t>> contents;
  Sample() {
    contents = {Bytes("stored entry, byte for byte"),
                std::vector<uint8_t>(5000, 'z'),
                mixtest::NoiseBytes(3000),
                {},
                Bytes("x"),
                std::vector<uint8_t>(777, 0)};
    builder.Add(contents[0], PackBuilder::Storage::Stored);
    builder.Add(contents[1], PackBuilder::Storage::Compressed);
    builder.Add(contents[2], PackBuilder::Storage::Smallest);
    builder.AddEmpty();
    // A zlib stream has a two-byte header and a four-byte checksum, so one byte grows when
    // compressed. The reader must accept a stored size larger than the unpacked size.
    builder.Add(contents[4], PackBuilder::Storage::Compressed);
    builder.Add(contents[5], PackBuilder::Storage::Smallest);
    builder.SetReserved(1, 0xFFFFFFFFu);
    builder.SetReserved(2, 0x12345678u);
    // Unused bytes between entries: data has to be found through the directory offset, not by
    // adding up the sizes before it.
    builder.SetGapBefore(2, 13);
    builder.SetGapBefore(5, 1);
  }
};

TEST_P(PackSource, ReadsEveryKindOfEntry) {
  Sample s;
  PackPtr pack = Open(s.builder.Build());
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->entryCount, 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ReadResult r = Read(pack.get(), i);
    if (s.contents[static_cast<size_t>(i)].empty()) {
      // An empty entry counts as a failed read with size 0, not as a successful read of nothing,
      // so callers cannot tell the two apart by the pointer.
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.size, 0u);
    } else {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.size, s.contents[static_cast<size_t>(i)].size());
      EXPECT_EQ(r.content, s.contents[static_cast<size_t>(i)]);
    }
  }
  // Any order, and the directory is read again each time.
  EXPECT_EQ(Read(pack.get(), 4).content, s.contents[4]);
  EXPECT_EQ(Read(pack.get(), 0).content, s.contents[0]);
}

TEST_P(PackSource, SameEntryTwiceGivesIndependentBuffers) {
  Sample s;
  PackPtr pack = Open(s.builder.Build());
  ASSERT_TRUE(pack);
  uint32_t a = 0, b = 0;
  EntryBuffer first(static_cast<uint8_t*>(PackReadEntry(pack.get(), 1, &a)));
  EntryBuffer second(static_cast<uint8_t*>(PackReadEntry(pack.get(), 1, &b)));
  ASSERT_TRUE(first && second);
  ASSERT_NE(first.get(), second.get());
  ASSERT_EQ(a, b);
  EXPECT_EQ(std::memcmp(first.get(), second.get(), a), 0);
  // Changing one buffer must not show in the other, which rules out a shared or cached copy.
  first.get()[0] ^= 0xFF;
  EXPECT_EQ(second.get()[0], 'z');
}

TEST_P(PackSource, ReservedWordDoesNotMatter) {
  // Includes the top bit and all bits set, so a reader that took this word for a size, a flag or a
  // signed number would trip.
  for (uint32_t reserved : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    PackBuilder b;
    b.Add(Bytes("same content"), PackBuilder::Storage::Compressed);
    b.SetReserved(0, reserved);
    PackPtr pack = Open(b.Build());
    ASSERT_TRUE(pack);
    EXPECT_EQ(Read(pack.get(), 0).content, Bytes("same content")) << reserved;
  }
}

TEST_P(PackSource, LastEntryEndingAtEndOfFileReads) {
  for (auto storage : {PackBuilder::Storage::Stored, PackBuilder::Storage::Compressed}) {
    PackBuilder b;
    b.Add(Bytes("first"));
    b.Add(mixtest::NoiseBytes(100), storage);
    const std::vector<uint8_t> bytes = b.Build();
    // Word 2 is 0 for the stored variant, so its length on disk is the entry's own 100 bytes.
    const uint32_t span = GetU32(bytes, DirWord(1, 2)) ? GetU32(bytes, DirWord(1, 2)) : 100;
    // Makes sure the entry really touches the end of the file; otherwise a bounds check that is
    // off by one would go unnoticed.
    ASSERT_EQ(GetU32(bytes, DirWord(1, 0)) + span, bytes.size());
    PackPtr pack = Open(bytes);
    ASSERT_TRUE(pack);
    EXPECT_EQ(Read(pack.get(), 1).content, mixtest::NoiseBytes(100));
  }
}

TEST_P(PackSource, EmptyDirectoryOpensAndEveryReadFails) {
  PackPtr pack = Open(PackBuilder().Build());
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->entryCount, 0);
  // The extreme values catch an index that is multiplied or narrowed before it is checked against
  // the count.
  for (int index : {0, 1, -1, INT_MAX, INT_MIN}) {
    ReadResult r = Read(pack.get(), index);
    EXPECT_FALSE(r.ok) << index;
    EXPECT_EQ(r.size, 0u) << index;
  }
}

TEST_P(PackSource, DirectoryEndingAtEndOfFileOpens) {
  PackBuilder b;
  for (int i = 0; i < 3; ++i) b.AddEmpty();
  std::vector<uint8_t> bytes = b.Build();
  // The count plus three records is 52 bytes, with no data behind them.
  ASSERT_EQ(bytes.size(), 4u + 3 * 16);
  PackPtr pack = Open(bytes);
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->entryCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Read(pack.get(), i).ok);
  // One more entry than the bytes hold is refused at open.
  PutU32(bytes, 0, 4);
  EXPECT_FALSE(Open(bytes));
}

TEST_P(PackSource, HighlyCompressibleEntryStaysWithinTheRatioBound) {
  // zlib's best on a run of one byte comes close to deflate's limit; the
  // reader's up-front bound must still accept it.
  const std::vector<uint8_t> zeros(size_t{8} << 20, 0);
  PackBuilder b;
  b.Add(zeros, PackBuilder::Storage::Compressed);
  const std::vector<uint8_t> bytes = b.Build();
  // Unpacked size divided by stored size. Deflate tops out at about 1032 to 1, so a ratio above
  // 1000 shows that the sample really comes near the bound.
  EXPECT_GT(GetU32(bytes, DirWord(0, 1)) / GetU32(bytes, DirWord(0, 2)), 1000u);
  PackPtr pack = Open(bytes);
  ASSERT_TRUE(pack);
  ReadResult r = Read(pack.get(), 0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.content, zeros);
}

TEST_P(PackSource, SizeOutputMayBeNull) {
  Sample s;
  PackPtr pack = Open(s.builder.Build());
  ASSERT_TRUE(pack);
  EntryBuffer ok(static_cast<uint8_t*>(PackReadEntry(pack.get(), 0, nullptr)));
  EXPECT_TRUE(ok);
  // Entry 3 is the empty one. The result is null, so there is no buffer to release.
  EXPECT_EQ(PackReadEntry(pack.get(), 3, nullptr), nullptr);
}

// Malformed files: each case patches a good file and names the entry that
// must now fail (or that the open must fail). Entries not named still read.
struct Malformed {
  const char* name;
  // Edits the bytes in place and may also shorten them.
  std::function<void(std::vector<uint8_t>&)> patch;
  int failingEntry;  // -1: the open itself fails
};

// The good file: entry 0 stored, entry 1 compressed, entry 2 stored and last.
std::vector<uint8_t> GoodFile() {
  PackBuilder b;
  b.Add(Bytes("stored zero"), PackBuilder::Storage::Stored);
  b.Add(std::vector<uint8_t>(4000, 'q'), PackBuilder::Storage::Compressed);
  b.Add(mixtest::NoiseBytes(64), PackBuilder::Storage::Stored);
  return b.Build();
}

// Many cases sit one step past a limit. Entry 2 holds 64 bytes and claims 65; entry 1 unpacks to
// 4000 and claims 3999 or 4001. Others aim at 32-bit arithmetic: offset 0xFFFFFFF8 plus the 11
// bytes of entry 0 wraps to 3, which would look in range, and a count of 2^31 times 16 wraps to 0.
const std::vector<Malformed>& MalformedCases() {
  // Offsets and sizes are read from the bytes being patched, not written as constants, so the
  // stream cases do not depend on how long zlib makes the stream. The case cut mid-directory keeps
  // 44 bytes, which is the count, two records and half of the third, while the count still says 3.
  static const std::vector<Malformed> cases = {
      {"no bytes", [](auto& f) { f.clear(); }, -1},
      {"three bytes", [](auto& f) { f.resize(3); }, -1},
      {"count larger than the directory room", [](auto& f) { PutU32(f, 0, 1000); }, -1},
      {"count cut mid-directory", [](auto& f) { f.resize(4 + 16 * 2 + 8); }, -1},
      {"count of 2^31", [](auto& f) { PutU32(f, 0, 0x80000000u); }, -1},
      {"count of 2^32-1", [](auto& f) { PutU32(f, 0, 0xFFFFFFFFu); }, -1},
      {"stored data past the end",
       [](auto& f) { PutU32(f, DirWord(2, 0), static_cast<uint32_t>(f.size())); }, 2},
      {"stored size past the end", [](auto& f) { PutU32(f, DirWord(2, 1), 65); }, 2},
      {"file cut inside the last entry", [](auto& f) { f.resize(f.size() - 1); }, 2},
      {"offset wraps 32 bits", [](auto& f) { PutU32(f, DirWord(0, 0), 0xFFFFFFF8u); }, 0},
      {"huge stored claim", [](auto& f) { PutU32(f, DirWord(0, 1), 0xFFFFFFFFu); }, 0},
      {"compressed data past the end",
       [](auto& f) { PutU32(f, DirWord(1, 0), static_cast<uint32_t>(f.size() - 4)); }, 1},
      {"compressed stored size past the end",
       [](auto& f) { PutU32(f, DirWord(1, 2), 0x7FFFFFFFu); }, 1},
      {"unpacked size beyond the inflate ratio",
       [](auto& f) { PutU32(f, DirWord(1, 1), 0x10000000u); }, 1},
      {"unpacked size above the cap",
       [](auto& f) { PutU32(f, DirWord(1, 1), static_cast<uint32_t>(kPackMaxEntrySize + 1)); }, 1},
      {"stored entry above the cap",
       [](auto& f) { PutU32(f, DirWord(0, 1), static_cast<uint32_t>(kPackMaxEntrySize + 1)); }, 0},
      {"stored entry below the cap but past the end",
       [](auto& f) { PutU32(f, DirWord(0, 1), static_cast<uint32_t>(kPackMaxEntrySize)); }, 0},
      {"unpacked size 0", [](auto& f) { PutU32(f, DirWord(1, 1), 0); }, 1},
      {"stream ends before filling the entry", [](auto& f) { PutU32(f, DirWord(1, 1), 4001); }, 1},
      {"stream needs more room than the entry", [](auto& f) { PutU32(f, DirWord(1, 1), 3999); }, 1},
      {"stream cut short", [](auto& f) { PutU32(f, DirWord(1, 2), GetU32(f, DirWord(1, 2)) - 3); },
       1},
      {"stream of 1 byte", [](auto& f) { PutU32(f, DirWord(1, 2), 1); }, 1},
      {"bad zlib header", [](auto& f) { f.at(GetU32(f, DirWord(1, 0))) ^= 0xFF; }, 1},
      {"bad checksum",
       [](auto& f) { f.at(GetU32(f, DirWord(1, 0)) + GetU32(f, DirWord(1, 2)) - 1) ^= 0x01; }, 1},
      {"deflate body corrupted",
       [](auto& f) {
         const uint32_t at = GetU32(f, DirWord(1, 0));
         // Starts at 2 to leave the zlib header intact, so the failure has to come from the
         // deflate data. A first byte of 0xFF there announces block type 3, which deflate does not
         // allow.
         for (uint32_t i = 2; i < 8; ++i) f.at(at + i) = 0xFF;
       },
       1},
  };
  return cases;
}

TEST_P(PackSource, MalformedFilesFailCleanly) {
  const std::vector<uint8_t> good = GoodFile();
  // Must match the contents in GoodFile, entry by entry.
  const std::vector<std::vector<uint8_t>> expected = {
      Bytes("stored zero"), std::vector<uint8_t>(4000, 'q'), mixtest::NoiseBytes(64)};
  for (const Malformed& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so damage does not pile up from one to the next.
    std::vector<uint8_t> bytes = good;
    c.patch(bytes);
    std::string error;
    PackPtr pack = Open(bytes, &error);
    if (c.failingEntry < 0) {
      EXPECT_FALSE(pack);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(pack) << error;
    for (int i = 0; i < 3; ++i) {
      ReadResult r = Read(pack.get(), i);
      if (i == c.failingEntry) {
        EXPECT_FALSE(r.ok) << "entry " << i;
        EXPECT_EQ(r.size, 0u);
        // The message has to name the failing entry by its index.
        EXPECT_NE(r.error.find("entry " + std::to_string(i)), std::string::npos) << r.error;
      } else {
        // The damage must stay local: the open succeeded, so the other two entries still give
        // their full content.
        EXPECT_TRUE(r.ok) << "entry " << i << ": " << r.error;
        EXPECT_EQ(r.content, expected[static_cast<size_t>(i)]);
      }
    }
  }
}

TEST_P(PackSource, BytesAfterTheStreamEndAreIgnored) {
  // The stored size covers the stream and then some: the stream still ends
  // with the entry full, as the format asks.
  std::vector<uint8_t> bytes = GoodFile();
  // The five extra bytes belong to entry 2, which follows, so the longer range still ends inside
  // the file and only the stream's own end can stop the reading.
  PutU32(bytes, DirWord(1, 2), GetU32(bytes, DirWord(1, 2)) + 5);
  PackPtr pack = Open(bytes);
  ASSERT_TRUE(pack);
  EXPECT_EQ(Read(pack.get(), 1).content, std::vector<uint8_t>(4000, 'q'));
}

// Like Read, but for at most maxSize bytes. The size that comes back is the number of bytes
// delivered, not the full size of the entry.
ReadResult ReadPrefix(PackFile* pack, int index, uint32_t maxSize) {
  ReadResult r;
  EntryBuffer buffer(
      static_cast<uint8_t*>(PackReadEntryPrefix(pack, index, maxSize, &r.size, &r.error)));
  r.ok = buffer != nullptr;
  if (buffer) r.content.assign(buffer.get(), buffer.get() + r.size);
  return r;
}

TEST_P(PackSource, APrefixReadGivesTheFirstBytesOfEveryKindOfEntry) {
  Sample s;
  PackPtr pack = Open(s.builder.Build());
  ASSERT_TRUE(pack);
  for (int i = 0; i < 6; ++i) {
    const std::vector<uint8_t>& content = s.contents[static_cast<size_t>(i)];
    // An empty entry has no prefix to give; APrefixReadOfNothingOrOfNoEntryFails covers it.
    if (content.empty()) continue;
    const uint32_t n = static_cast<uint32_t>(content.size());
    for (uint32_t limit : {1u, 7u, n - 1, n, n + 1000}) {
      SCOPED_TRACE("entry " + std::to_string(i) + ", limit " + std::to_string(limit));
      // For the one-byte entry, n - 1 is 0, and a limit of 0 is a failure, not an empty prefix.
      if (limit == 0) continue;
      ReadResult r = ReadPrefix(pack.get(), i, limit);
      ASSERT_TRUE(r.ok) << r.error;
      // A limit beyond the entry is no error: for the one-byte entry, a limit of 7 gives 1 byte.
      const size_t want = std::min<size_t>(limit, content.size());
      EXPECT_EQ(r.size, want);
      EXPECT_EQ(r.content, std::vector<uint8_t>(content.begin(), content.begin() + want));
    }
  }
}

TEST_P(PackSource, APrefixReadChecksOnlyThePartItReads) {
  // A long compressed entry whose checksum at the very end is wrong.
  std::vector<uint8_t> content = mixtest::NoiseBytes(300000);
  PackBuilder b;
  b.Add(content, PackBuilder::Storage::Compressed);
  std::vector<uint8_t> bytes = b.Build();
  // Offset plus stored size minus 1 is the last byte of the stream, part of the checksum that zlib
  // puts there.
  bytes.at(GetU32(bytes, DirWord(0, 0)) + GetU32(bytes, DirWord(0, 2)) - 1) ^= 0x01;
  PackPtr pack = Open(bytes);
  ASSERT_TRUE(pack);
  // A full read reaches the checksum and must fail, while the prefix read below stops long before
  // it and succeeds.
  EXPECT_FALSE(Read(pack.get(), 0).ok);
  ReadResult r = ReadPrefix(pack.get(), 0, 1000);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.content, std::vector<uint8_t>(content.begin(), content.begin() + 1000));
}

TEST_P(PackSource, APrefixReadFailsWhereTheStreamCannotFillIt) {
  std::vector<uint8_t> bytes = GoodFile();
  PutU32(bytes, DirWord(1, 1), 8000);  // the stream holds 4000 bytes
  PackPtr pack = Open(bytes);
  ASSERT_TRUE(pack);
  // The directory claims 8000 bytes. 4000 can still be filled from the stream, but 6000 cannot,
  // and then the 4000 bytes that did unpack are not handed out.
  EXPECT_TRUE(ReadPrefix(pack.get(), 1, 4000).ok);
  ReadResult cut = ReadPrefix(pack.get(), 1, 6000);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.size, 0u);
  EXPECT_NE(cut.error.find("entry 1"), std::string::npos) << cut.error;
  // Corrupt data inside the part read fails too.
  std::vector<uint8_t> corrupt = GoodFile();
  // Damages the start of the deflate data, so even a prefix of 10 bytes has to pass through it.
  for (uint32_t i = 2; i < 8; ++i) corrupt.at(GetU32(corrupt, DirWord(1, 0)) + i) = 0xFF;
  PackPtr broken = Open(corrupt);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(ReadPrefix(broken.get(), 1, 10).ok);
}

TEST_P(PackSource, APrefixReadOfNothingOrOfNoEntryFails) {
  Sample s;
  PackPtr pack = Open(s.builder.Build());
  ASSERT_TRUE(pack);
  // In turn: a limit of 0 on a good entry, the empty entry, an index below the range, and index 6,
  // one past the last of six entries.
  for (const auto& [index, limit] :
       std::vector<std::pair<int, uint32_t>>{{0, 0}, {3, 100}, {-1, 100}, {6, 100}}) {
    SCOPED_TRACE("entry " + std::to_string(index) + ", limit " + std::to_string(limit));
    ReadResult r = ReadPrefix(pack.get(), index, limit);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.size, 0u);
    EXPECT_FALSE(r.error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, PackSource, ::testing::Values(Source::File, Source::Memory),
                         [](const auto& info) {
                           // Becomes the suffix of the test name, so a failure tells which way of
                           // opening broke.
                           return info.param == Source::File ? "File" : "Memory";
                         });

TEST(PackOpen, MissingFileAndFolderAreRefused) {
  TempFolder dir{"mix"};
  std::string error;
  EXPECT_EQ(PackOpen((dir / "absent.kvm").c_str(), &error), nullptr);
  EXPECT_NE(error.find("absent.kvm"), std::string::npos);
  // On Linux a plain open of a folder for reading can succeed, so the reader has to refuse it by
  // its type.
  EXPECT_EQ(PackOpen(dir.path().c_str()), nullptr);
  EXPECT_EQ(PackOpen(nullptr), nullptr);
}

TEST(PackOpen, AFifoIsRefusedAtOnce) {
  // Opening a FIFO for reading waits for a writer; the pack reader must not.
  const TempFolder dir("pack");
  const std::string fifo = dir / "music.kvm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // No one writes to this FIFO, so a blocking open would hang the test here. The message shows
  // that the file type caused the refusal.
  EXPECT_EQ(PackOpen(fifo.c_str(), &error), nullptr);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(PackReadEntry, AnEntryLargerThanTheOldCapReads) {
  // A song of more than four hours at 128 kbit/s: 257 MiB, stored, in a
  // sparse file so the test costs no disk.
  constexpr uint32_t kSize = (uint32_t{256} << 20) + 4096;
  static_assert(kSize <= kPackMaxEntrySize);
  const TempFolder dir("pack");
  // A hand-made header of one count and one record. Word 2 stays 0, which marks the entry as
  // stored.
  std::vector<uint8_t> head(4 + 16, 0);
  PutU32(head, 0, 1);
  // The data starts right after the header, at 4 + 16 = 20, which is where the 'S' lands.
  PutU32(head, DirWord(0, 0), 20);
  PutU32(head, DirWord(0, 1), kSize);
  head.push_back('S');
  const std::string path = mixtest::WriteBytes(dir / "long.kvm", head);
  // Growing the file fills it with zeros, so the first byte of the entry is 'S' and the last is 0.
  // Checking both ends shows that the whole length was read.
  std::filesystem::resize_file(path, 20 + kSize);
  PackPtr pack(PackOpen(path.c_str()));
  ASSERT_TRUE(pack);
  uint32_t size = 0;
  std::string error;
  EntryBuffer song(static_cast<uint8_t*>(PackReadEntry(pack.get(), 0, &size, &error)));
  ASSERT_TRUE(song) << error;
  EXPECT_EQ(size, kSize);
  EXPECT_EQ(song.get()[0], 'S');
  EXPECT_EQ(song.get()[kSize - 1], 0);
}

TEST(PackOpen, FileCutWhileOpenGivesShortReads) {
  // Sizes are checked against the length measured at open; a file that
  // shrinks afterwards is caught by the reads themselves. The entries are
  // larger than the stream's buffer, so the cut bytes are really gone.
  TempFolder dir{"mix"};
  PackBuilder b;
  b.Add(mixtest::NoiseBytes(100000, 1), PackBuilder::Storage::Stored);
  b.Add(mixtest::NoiseBytes(100000, 2), PackBuilder::Storage::Stored);
  // Noise keeps the compressed entry larger than the stream's buffer as well.
  b.Add(mixtest::NoiseBytes(100000, 3), PackBuilder::Storage::Compressed);
  const std::vector<uint8_t> bytes = b.Build();
  const std::string path = mixtest::WriteBytes(dir / "shrinking.kvm", bytes);
  PackPtr pack(PackOpen(path.c_str()));
  ASSERT_TRUE(pack);
  // Cuts entry 1 in half and removes entry 2 completely, while entry 0 lies before the cut and
  // must still read in full.
  std::filesystem::resize_file(path, GetU32(bytes, DirWord(1, 0)) + 50000);
  EXPECT_EQ(Read(pack.get(), 0).content, mixtest::NoiseBytes(100000, 1));
  for (int i : {1, 2}) {
    ReadResult r = Read(pack.get(), i);
    EXPECT_FALSE(r.ok) << i;
    EXPECT_EQ(r.size, 0u);
    // Tells a short read from a refusal by the bounds check, which still works with the old
    // length.
    EXPECT_NE(r.error.find("short read"), std::string::npos) << r.error;
  }
}

TEST(PackOpenMemory, CopiesTheBytes) {
  std::vector<uint8_t> bytes = GoodFile();
  PackPtr pack(PackOpenMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(pack);
  // Overwrites the caller's bytes and then frees them, so a pack that kept only a pointer would
  // return zeros or touch freed memory.
  std::fill(bytes.begin(), bytes.end(), 0);
  bytes.clear();
  bytes.shrink_to_fit();
  EXPECT_EQ(Read(pack.get(), 0).content, Bytes("stored zero"));
  EXPECT_EQ(Read(pack.get(), 1).content, std::vector<uint8_t>(4000, 'q'));
  EXPECT_EQ(PackOpenMemory(nullptr, 10), nullptr);
}

TEST(PackClose, NullHandleAndNullPackAreHarmless) {
  EXPECT_EQ(PackClose(nullptr), 0);
  // Not 0, so the check below shows that the size is written even when there is no pack.
  uint32_t size = 7;
  EXPECT_EQ(PackReadEntry(nullptr, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  const std::vector<uint8_t> bytes = GoodFile();
  // The raw handle goes straight to PackClose, which releases it here in place of PackPtr.
  EXPECT_EQ(PackClose(PackOpenMemory(bytes.data(), bytes.size())), 0);
}

}  // namespace

namespace {

// A bounded read refuses an entry above its limit from the directory record,
// whatever the entry holds, and reads one at the limit whole; a package
// handed over as an entry buffer reads in place like one opened from memory.
TEST(PackBounded, AtMostRefusesFromTheRecordAndOwnedReadsInPlace) {
  PackBuilder inner;
  inner.Add(mixtest::NoiseBytes(100), PackBuilder::Storage::Stored);
  inner.Add(std::vector<uint8_t>(5000, 7), PackBuilder::Storage::Compressed);
  const std::vector<uint8_t> innerBytes = inner.Build();
  PackBuilder outer;
  // Compressed, so the bytes on disk differ from the inner package; the limit is measured against
  // the unpacked size in the record.
  outer.Add(innerBytes, PackBuilder::Storage::Compressed);
  const std::vector<uint8_t> outerBytes = outer.Build();
  PackPtr pack(PackOpenMemory(outerBytes.data(), outerBytes.size()));
  ASSERT_NE(pack, nullptr);
  const uint32_t exact = static_cast<uint32_t>(innerBytes.size());
  // One below, exactly at and one above the size: the limit is inclusive, so only the first is
  // refused.
  for (uint32_t limit : {exact - 1, exact, exact + 1}) {
    SCOPED_TRACE(limit);
    uint32_t size = 123;
    std::string why;
    EntryBuffer entry(
        static_cast<uint8_t*>(PackReadEntryAtMost(pack.get(), 0, limit, &size, &why)));
    if (limit < exact) {
      EXPECT_EQ(entry, nullptr);
      EXPECT_EQ(size, 0u);
      EXPECT_NE(why.find("above the"), std::string::npos) << why;
      continue;
    }
    ASSERT_NE(entry, nullptr) << why;
    ASSERT_EQ(size, exact);
    // The pack takes over the buffer, so entry must not be used after this line. Size is passed
    // along because the buffer does not carry its own length.
    PackPtr owned(PackOpenOwned(std::move(entry), size, &why));
    ASSERT_NE(owned, nullptr) << why;
    ASSERT_EQ(owned->entryCount, 2);
    uint32_t got = 0;
    // Entry 1 of the inner package is itself compressed, so this unpacks a stream that lies inside
    // the buffer just handed over.
    EntryBuffer second(static_cast<uint8_t*>(PackReadEntry(owned.get(), 1, &got)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(second.get(), second.get() + got),
              std::vector<uint8_t>(5000, 7));
  }
  // An empty buffer is refused even though the size claims 100 bytes.
  EXPECT_EQ(PackOpenOwned(EntryBuffer(), 100), nullptr);
}

}  // namespace
