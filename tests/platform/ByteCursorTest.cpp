/*
 * Runs a table of reads against one eight-byte range and checks, after each, the returned value,
 * the failure flag, the position and the bytes remaining. Every row gets a fresh cursor, so no row
 * depends on what another left behind. Calls that take an offset, Sub among them, leave the
 * position alone, while the sequential ones advance it and Seek sets it. A second test covers
 * cursors with no data behind them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteCursor.h"

namespace {

// Eight bytes whose values say where they are, so a read from the wrong
// offset or in the wrong byte order shows.
const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x85, 0x86, 0x87, 0x88};

struct Case {
  const char* name;
  std::function<uint64_t(ByteCursor&)> read;  // what one read returns (widened)
  // A refused read returns zero; the row where a failure sticks expects 0x01 because its lambda
  // goes on to a read that fits.
  uint64_t value;
  bool fails;
  size_t positionAfter;
};

TEST(ByteCursor, EveryReadIsBoundedByTheRange) {
  // A read passes when its offset plus its width is at most 8: U16At(6) ends exactly there,
  // U16At(7) would need a ninth byte. The huge offsets guard against wrapping: SIZE_MAX - 1 plus 4
  // overflows to 2, which would look in range.
  const std::vector<Case> cases = {
      {"u8 first", [](ByteCursor& c) { return c.U8At(0); }, 0x01, false, 0},
      {"u8 last", [](ByteCursor& c) { return c.U8At(7); }, 0x88, false, 0},
      {"u8 one past", [](ByteCursor& c) { return c.U8At(8); }, 0, true, 0},
      {"u16 little-endian", [](ByteCursor& c) { return c.U16At(1); }, 0x0302, false, 0},
      {"u16 ending at the end", [](ByteCursor& c) { return c.U16At(6); }, 0x8887, false, 0},
      {"u16 straddling the end", [](ByteCursor& c) { return c.U16At(7); }, 0, true, 0},
      {"u32 little-endian", [](ByteCursor& c) { return c.U32At(0); }, 0x04030201, false, 0},
      {"u32 ending at the end", [](ByteCursor& c) { return c.U32At(4); }, 0x88878685, false, 0},
      {"u32 straddling the end", [](ByteCursor& c) { return c.U32At(5); }, 0, true, 0},
      {"u64 the whole range", [](ByteCursor& c) { return c.U64At(0); }, 0x8887868504030201, false,
       0},
      {"u64 straddling the end", [](ByteCursor& c) { return c.U64At(1); }, 0, true, 0},
      {"u32 at a huge offset", [](ByteCursor& c) { return c.U32At(SIZE_MAX - 1); }, 0, true, 0},
      {"i32 negative",
       [](ByteCursor& c) { return static_cast<uint64_t>(static_cast<int64_t>(c.I32At(4))); },
       static_cast<uint64_t>(int64_t{static_cast<int32_t>(0x88878685u)}), false, 0},
      {"u32 big-endian", [](ByteCursor& c) { return c.U32BigEndianAt(0); }, 0x01020304, false, 0},
      {"u32 big-endian past", [](ByteCursor& c) { return c.U32BigEndianAt(6); }, 0, true, 0},
      {"span inside",
       [](ByteCursor& c) { return static_cast<uint64_t>(c.SpanAt(2, 6) != nullptr); }, 1, false, 0},
      {"span past", [](ByteCursor& c) { return static_cast<uint64_t>(c.SpanAt(2, 7) != nullptr); },
       0, true, 0},
      {"span of nothing at the end",
       [](ByteCursor& c) { return static_cast<uint64_t>(c.SpanAt(8, 0) != nullptr); }, 1, false, 0},
      {"span wrapping size_t",
       [](ByteCursor& c) { return static_cast<uint64_t>(c.SpanAt(4, SIZE_MAX) != nullptr); }, 0,
       true, 0},
      {"sequential u8", [](ByteCursor& c) { return c.U8(); }, 0x01, false, 1},
      {"sequential u16", [](ByteCursor& c) { return c.U16(); }, 0x0201, false, 2},
      {"sequential u32 twice",
       [](ByteCursor& c) {
         c.U32();
         return c.U32();
       },
       0x88878685, false, 8},
      {"sequential u32 past the end stays put",
       [](ByteCursor& c) {
         // Two bytes are left after this, too few for four, so the read gives zero and the
         // position stays at 6.
         c.Skip(6);
         return c.U32();
       },
       0, true, 6},
      {"sequential i32",
       [](ByteCursor& c) {
         c.Skip(4);
         // Widening through int64_t extends the sign, so the value compares as 0xFFFFFFFF88878685.
         return static_cast<uint64_t>(static_cast<int64_t>(c.I32()));
       },
       static_cast<uint64_t>(int64_t{static_cast<int32_t>(0x88878685u)}), false, 8},
      {"span moves the position",
       [](ByteCursor& c) {
         // The pointer is to the old position, so p[2] is the third byte. The null check turns a
         // refused span into a mismatch instead of a crash.
         const uint8_t* p = c.Span(3);
         return static_cast<uint64_t>(p ? p[2] : 0);
       },
       0x03, false, 3},
      {"span past the end stays put",
       [](ByteCursor& c) { return static_cast<uint64_t>(c.Span(9) != nullptr); }, 0, true, 0},
      {"skip to the end", [](ByteCursor& c) { return static_cast<uint64_t>(c.Skip(8)); }, 1, false,
       8},
      {"skip past the end", [](ByteCursor& c) { return static_cast<uint64_t>(c.Skip(9)); }, 0, true,
       0},
      {"seek then read",
       [](ByteCursor& c) {
         c.Seek(5);
         return c.U8();
       },
       0x86, false, 6},
      {"seek past the end", [](ByteCursor& c) { return static_cast<uint64_t>(c.Seek(9)); }, 0, true,
       0},
      {"a failure sticks while later reads fit",
       [](ByteCursor& c) {
         // Bytes 6 to 9 do not fit, which sets the flag. The next read succeeds and advances, but
         // must not clear it, so a caller can test once after a run of reads.
         c.U32At(6);
         return c.U8();
       },
       0x01, true, 1},
      {"sub-range reads inside itself",
       [](ByteCursor& c) {
         // The sub-range holds 0x85 and 0x86. Its offset 2 is refused although the parent has a
         // byte there, and only the sub-cursor's own flag is set.
         ByteCursor sub = c.Sub(4, 2);
         // Packs three results into one value: the 16-bit read from bit 32 up, the flag as 0x100
         // and the refused byte, zero, at the bottom.
         return uint64_t{sub.U16At(0)} << 32 | sub.U8At(2) | uint64_t{sub.failed()} << 8;
       },
       uint64_t{0x8685} << 32 | 0x100, false, 0},
      {"sub-range past the end is empty",
       [](ByteCursor& c) { return static_cast<uint64_t>(c.Sub(6, 3).size()); }, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor cursor(kBytes);
    EXPECT_EQ(c.read(cursor), c.value);
    EXPECT_EQ(cursor.failed(), c.fails);
    EXPECT_EQ(cursor.position(), c.positionAfter);
    EXPECT_EQ(cursor.remaining(), kBytes.size() - c.positionAfter);
  }
}

TEST(ByteCursor, NullDataIsAnEmptyRange) {
  // The null pointer overrides the stated length of 100.
  ByteCursor cursor(nullptr, 100);
  EXPECT_EQ(cursor.size(), 0u);
  EXPECT_FALSE(cursor.Has(0, 1));
  // A piece of length zero fits even in an empty range.
  EXPECT_TRUE(cursor.Has(0, 0));
  EXPECT_EQ(cursor.U8At(0), 0);
  EXPECT_TRUE(cursor.failed());
  ByteCursor empty;
  EXPECT_EQ(empty.U32(), 0u);
  EXPECT_TRUE(empty.failed());
}

}  // namespace
