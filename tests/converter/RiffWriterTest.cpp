/*
 * Writes RIFF files through RiffWriter to real descriptors and compares the bytes read back. The
 * calls nest: CreateRiff, then CreateChunk, Write and Ascend for a chunk, one more Ascend for the
 * RIFF itself, and Flush before the file is read. Other tests cover the two ways a Write can fail,
 * a full disk and the size limit, which leave the writer in different states.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>

#include "converter/RiffWriter.h"
#include "tests/converter/ConverterTestSupport.h"

using convertertest::ReadBytes;
using convertertest::U32;

namespace {

// Owns the descriptor, which is negative when open fails. It is declared before the writer in each
// test, so the writer is destroyed while the descriptor is still open.
struct FileForWriting {
  explicit FileForWriting(const std::string& p)
      : path(p), fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~FileForWriting() {
    if (fd >= 0) ::close(fd);
  }
  std::string path;
  int fd;
};

}  // namespace

TEST(RiffWriterTest, WritesNestedChunksWithSizesAndPadByte) {
  TempFolder folder;
  FileForWriting file(folder / "small.wav");
  ASSERT_GE(file.fd, 0);
  RiffWriter w(file.fd);
  const uint8_t fmt[4] = {1, 2, 3, 4};
  const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
  ASSERT_TRUE(w.CreateRiff("WAVE"));
  ASSERT_TRUE(w.CreateChunk("fmt "));
  ASSERT_TRUE(w.Write(fmt, sizeof fmt));
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.CreateChunk("data"));
  ASSERT_TRUE(w.Write(data, sizeof data));
  // This closes "data" and adds its pad byte; the next one closes the RIFF chunk, whose size
  // includes that byte.
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Flush());
  EXPECT_EQ(w.openChunks(), 0u);
  EXPECT_TRUE(w.error().empty());

  // The RIFF size is 28: 4 for "WAVE", 8 + 4 for "fmt " and 8 + 3 + 1 for "data". The data size
  // stays 3, since a pad byte is not counted in its own chunk.
  const std::vector<uint8_t> expected = {'R', 'I', 'F', 'F', 28, 0, 0, 0, 'W',  'A',  'V',  'E',
                                         'f', 'm', 't', ' ', 4,  0, 0, 0, 1,    2,    3,    4,
                                         'd', 'a', 't', 'a', 3,  0, 0, 0, 0xA1, 0xA2, 0xA3, 0};
  EXPECT_EQ(ReadBytes(file.path), expected);
}

TEST(RiffWriterTest, SizesAreFixedUpAfterTheBufferWasWrittenOut) {
  TempFolder folder;
  FileForWriting file(folder / "large.wav");
  RiffWriter w(file.fd);
  ASSERT_TRUE(w.CreateRiff("WAVE"));
  ASSERT_TRUE(w.CreateChunk("data"));
  // Small and large blocks mixed, odd in total, several buffers long.
  std::vector<uint8_t> pattern(3 * RiffWriter::kBufferSize + 1);
  std::iota(pattern.begin(), pattern.end(), uint8_t{7});
  size_t at = 0;
  // With the 20 header bytes before them, the first two blocks already overrun the buffer, and the
  // fourth is larger than the buffer by itself.
  for (size_t block : {size_t{7}, RiffWriter::kBufferSize - 3, size_t{1},
                       RiffWriter::kBufferSize + 5, size_t{4096}}) {
    ASSERT_TRUE(w.Write(pattern.data() + at, block));
    at += block;
  }
  ASSERT_TRUE(w.Write(pattern.data() + at, pattern.size() - at));
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Flush());

  const std::vector<uint8_t> bytes = ReadBytes(file.path);
  // 12 bytes of RIFF header and form type, 8 of chunk header, the data and one pad byte.
  ASSERT_EQ(bytes.size(), 12 + 8 + pattern.size() + 1);
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(U32(bytes, 16), pattern.size());
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), bytes.begin() + 20));
  EXPECT_EQ(bytes.back(), 0);
}

TEST(RiffWriterTest, AFullDiskIsReportedAndStopsTheWriter) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  RiffWriter w(fd);
  ASSERT_TRUE(w.CreateRiff("WAVE"));  // still in the buffer
  std::vector<uint8_t> block(RiffWriter::kBufferSize, 1);
  // The 12 bytes still waiting plus a block of buffer size cannot all stay in memory, so this call
  // has to reach the device and meets its error.
  EXPECT_FALSE(w.Write(block.data(), block.size()));
  EXPECT_NE(w.error().find("No space left"), std::string::npos) << w.error();
  // A failed write sets error() and not full(), and it lasts: later calls fail too.
  EXPECT_FALSE(w.full());
  EXPECT_FALSE(w.CreateChunk("data"));
  EXPECT_FALSE(w.Ascend());
  ::close(fd);
}

TEST(RiffWriterTest, AscendWithoutAnOpenChunkFails) {
  TempFolder folder;
  FileForWriting file(folder / "none.wav");
  RiffWriter w(file.fd);
  EXPECT_FALSE(w.Ascend());
}

TEST(RiffWriterTest, AWriteBeyondTheSizeLimitIsRefusedAndTheFileStillCloses) {
  TempFolder folder;
  FileForWriting file(folder / "limit.wav");
  constexpr uint64_t kLimit = 100;
  RiffWriter w(file.fd, kLimit);
  const std::vector<uint8_t> block(41, 0x33);
  ASSERT_TRUE(w.CreateRiff("WAVE"));
  ASSERT_TRUE(w.CreateChunk("data"));
  ASSERT_TRUE(w.Write(block.data(), block.size()));
  ASSERT_TRUE(w.Write(block.data(), block.size()));
  // Two blocks give a RIFF size of 4 + 8 + 82 = 94, within 100. A third would make it 136 with the
  // pad byte, so the whole block is refused and nothing of it is written.
  EXPECT_FALSE(w.Write(block.data(), block.size()));
  EXPECT_TRUE(w.full());
  // Reaching the limit is no error, which is why both chunks can still be closed with correct
  // sizes.
  EXPECT_TRUE(w.error().empty()) << w.error();
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Ascend());
  ASSERT_TRUE(w.Flush());
  const std::vector<uint8_t> bytes = ReadBytes(file.path);
  ASSERT_EQ(bytes.size(), 12 + 8 + 82u);
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
  EXPECT_LE(U32(bytes, 4), kLimit);
  EXPECT_EQ(U32(bytes, 16), 82u);
}
