/*
 * Checks what AsfLayout reads from a song's header and how it judges a file that is shorter than
 * the header states. LayoutOf serves the bytes from memory through a bounds-checked callback, so a
 * read outside them fails the test. The first test takes untouched fixture songs and asks about
 * smaller file sizes. The second breaks one header field or cuts the bytes, and expects the packet
 * counts to be unknown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "converter/AsfLayout.h"
#include "tests/converter/TestSongs.h"

using namespace convertertest;

namespace {

// Reads from bytes as a file would; a read past the end is a test failure, since
// the layout must check sizes before it reads.
AsfLayout LayoutOf(const std::vector<uint8_t>& bytes) {
  auto read = [&bytes](uint64_t offset, uint8_t* out, size_t count) {
    // The offset is compared first so that the subtraction cannot wrap. Testing offset + count
    // instead could overflow for a huge offset taken from a broken header and let the read
    // through.
    const bool inside = offset <= bytes.size() && count <= bytes.size() - offset;
    EXPECT_TRUE(inside) << "read of " << count << " at " << offset << " of " << bytes.size();
    if (!inside) return false;
    std::memcpy(out, bytes.data() + offset, count);
    return true;
  };
  return AsfLayout::Read(read, bytes.size());
}

// Lowest byte first: 4000 in a width of 4 becomes A0 0F 00 00. The at() call throws when a patch
// would land outside the song.
void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Where the File Properties Object begins in the fixture's header.
size_t FilePropertiesAt(const std::vector<uint8_t>& song) {
  const uint8_t guid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                            0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  auto at = std::search(song.begin(), song.end(), std::begin(guid), std::end(guid));
  // npos stands for "not found"; the caller has to check it before adding field offsets to the
  // result.
  return at == song.end() ? std::string::npos : static_cast<size_t>(at - song.begin());
}

}  // namespace

TEST(AsfLayoutTest, TheFixturesHeaderStatesTheWholeFile) {
  for (Song song : {Song::kStereo, Song::kMono}) {
    const std::vector<uint8_t>& bytes = SongBytes(song);
    const AsfLayout layout = LayoutOf(bytes);
    ASSERT_TRUE(layout.hasHeader && layout.knowsPackets);
    EXPECT_GT(layout.statedPackets, 2u);
    // FFmpeg's muxer writes whole packets and nothing after them.
    EXPECT_EQ(layout.firstPacket + layout.statedPackets * layout.packetSize, bytes.size());
    EXPECT_EQ(layout.PacketsHeld(bytes.size()), layout.statedPackets);
    EXPECT_EQ(layout.Shortfall(bytes.size()), "");
    EXPECT_EQ(layout.Shortfall(bytes.size() + 100), "") << "trailing bytes are no shortfall";
    // The boundary is exact: a file that ends right where the first packet would start has its
    // whole header, one byte less does not.
    EXPECT_FALSE(layout.EndsInHeader(layout.firstPacket));
    EXPECT_TRUE(layout.EndsInHeader(layout.firstPacket - 1));
    EXPECT_TRUE(layout.EndsInHeader(30));
    const uint64_t n = layout.statedPackets;
    // A packet counts only when it is complete, so one packet and one byte hold 1. Sizes below
    // firstPacket must give 0, where a plain unsigned subtraction would wrap to a huge count.
    const struct {
      uint64_t size;
      uint64_t held;
    } cuts[] = {
        {bytes.size() - 1, n - 1},
        {layout.firstPacket + (n - 1) * layout.packetSize, n - 1},
        {layout.firstPacket + layout.packetSize + 1, 1},
        {layout.firstPacket, 0},
        {layout.firstPacket - 10, 0},
    };
    for (const auto& cut : cuts) {
      EXPECT_EQ(layout.PacketsHeld(cut.size), cut.held) << cut.size;
      EXPECT_EQ(layout.Shortfall(cut.size),
                "the file is cut short: it holds " + std::to_string(cut.held) + " of the " +
                    std::to_string(n) + " data packets its header states")
          << cut.size;
    }
  }
}

TEST(AsfLayoutTest, AHeaderThatDoesNotSayLeavesTheCountsUnknown) {
  const std::vector<uint8_t>& good = SongBytes(Song::kMono);
  const size_t properties = FilePropertiesAt(good);
  ASSERT_NE(properties, std::string::npos);
  // The data object has 50 bytes of its own fields before the first packet, so this is both the
  // header's size and the place where the data object starts.
  const uint64_t headerSize = LayoutOf(good).firstPacket - 50;
  auto patched = [&](size_t at, uint64_t value, size_t width) {
    std::vector<uint8_t> song = good;
    PutLe(song, at, value, width);
    return song;
  };
  // Offsets 16 and 24 are the header object's size and object count; its fixed part is 30 bytes,
  // so 29 is one too few. Within File Properties, 88 holds the flags, 92 the minimum and 96 the
  // maximum packet size. Patching only 96 makes the two sizes differ, while 8 zero bytes at 92
  // clear both.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool hasHeader;
  } cases[] = {
      {"empty", {}, false},
      {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
      {"the header GUID alone", std::vector<uint8_t>(good.begin(), good.begin() + 16), false},
      {"the header object alone", std::vector<uint8_t>(good.begin(), good.begin() + 30), true},
      {"cut inside the header",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(headerSize) - 1), true},
      {"a header larger than the file", patched(16, good.size() + 1, 8), true},
      {"a header smaller than itself", patched(16, 29, 8), true},
      {"a billion header objects", patched(24, 1000000000, 4), true},
      {"an object of size 0", patched(properties + 16, 0, 8), true},
      {"an object past the header", patched(properties + 16, headerSize, 8), true},
      {"a live broadcast", patched(properties + 88, 1, 4), true},
      {"packets of two sizes", patched(properties + 96, 4000, 4), true},
      {"packets of size 0", patched(properties + 92, 0, 8), true},
      {"no data object", patched(static_cast<size_t>(headerSize), 0, 8), true},
  };
  for (const auto& c : cases) {
    const AsfLayout layout = LayoutOf(c.bytes);
    EXPECT_EQ(layout.hasHeader, c.hasHeader) << c.what;
    EXPECT_FALSE(layout.knowsPackets) << c.what;
    // Even an empty file is not called short when the header gave no count to compare with.
    EXPECT_EQ(layout.Shortfall(0), "") << c.what;
  }
}
