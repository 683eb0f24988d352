/*
 * Builds small packages in memory, loads them into a CStampSeq and checks which frames survive,
 * where playback starts and how many ticks a run takes. Entry 0 of a package is the frame table,
 * and the entries after it are the frames. Playback calls Advance until Finished. Rewind goes back
 * to frame 0 but leaves the toggle in each image alone, which is why a first run and a later run
 * differ in length.
 */
#include <gtest/gtest.h>

#include <functional>

#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "tests/support/MixFixtures.h"

using mixtest::FrameRecord;
using mixtest::SolidFrame;
using mixtest::StampPackage;

namespace {

// The built bytes die on return, so this relies on PackOpenMemory taking a copy, which the
// CopiesTheBytes test checks.
PackPtr OpenBuilt(const PackBuilder& b) {
  const std::vector<uint8_t> bytes = b.Build();
  return PackPtr(PackOpenMemory(bytes.data(), bytes.size()));
}

// Frames told apart by their width.
std::vector<std::vector<uint8_t>> Frames(int count) {
  std::vector<std::vector<uint8_t>> frames;
  // Widths start at 1, so the frame at index i has width i + 1 and a width of 0 stays free for
  // frames without area.
  for (int i = 0; i < count; ++i) frames.push_back(SolidFrame(i + 1, 2));
  return frames;
}

// Turns the sequence into plain numbers, so one comparison shows lost, extra and reordered frames
// alike.
std::vector<int> Widths(const CStampSeq& seq) {
  std::vector<int> widths;
  for (const auto& image : seq.images) widths.push_back(image->width);
  return widths;
}

TEST(CStampSeq, LoadsFrameTableAndFramesInOrder) {
  PackPtr pack = OpenBuilt(StampPackage(Frames(16), FrameRecord{2, 1, -5, 7}));
  ASSERT_TRUE(pack);
  // 16 frames plus the frame table.
  EXPECT_EQ(pack->entryCount, 17);
  CStampSeq seq;
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_EQ(seq.frameCount(), 16);
  EXPECT_EQ(Widths(seq).front(), 1);
  EXPECT_EQ(Widths(seq).back(), 16);
  EXPECT_EQ(seq.currentFrame, 2);
  EXPECT_EQ(seq.xOffset, -5);
  EXPECT_EQ(seq.yOffset, 7);
  ASSERT_NE(seq.CurrentImage(), nullptr);
  // The record starts playback at index 2, whose frame is 3 wide.
  EXPECT_EQ(seq.CurrentImage()->width, 3);
  for (const auto& image : seq.images) EXPECT_EQ(image->advanceToggle, 1);
}

TEST(CStampSeq, OnlyTheFirstRecordCounts) {
  // Later records and the second word carry anything; a table of exactly one
  // record is enough.
  PackBuilder b;
  // The second word is 99 where the tables written out in other tests have 1; the offsets still
  // come from the third and fourth words.
  b.Add(mixtest::FrameTable({{0, 99, 3, 4}}));
  b.Add(SolidFrame(2, 2));
  CStampSeq seq;
  PackPtr pack = OpenBuilt(b);
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_EQ(seq.frameCount(), 1);
  EXPECT_EQ(seq.xOffset, 3);
  EXPECT_EQ(seq.yOffset, 4);
}

TEST(CStampSeq, StopsAtTheFirstMissingFrameAndDropsBadOnes) {
  std::vector<uint8_t> badPalette = SolidFrame(9, 1);
  // Spoils one 16-bit field of a good frame: the entry still reads but no longer decodes. Its
  // width of 9 is in no expected list, so it would show if it slipped through.
  mixtest::PutU16(badPalette, 12, 300);
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;  // {} is an empty entry
    std::vector<int> widths;
  };
  // An empty entry and a bad one act differently. Widths 1, 2, empty, 4 give {1, 2}, since loading
  // stops at the gap, while 1, bad, 3 give {1, 3}, since only the bad frame is left out.
  const std::vector<Case> cases = {
      {"empty entry ends the sequence",
       {SolidFrame(1, 1), SolidFrame(2, 1), {}, SolidFrame(4, 1)},
       {1, 2}},
      {"bad frame is dropped, later ones load",
       {SolidFrame(1, 1), badPalette, SolidFrame(3, 1)},
       {1, 3}},
      {"cut frame is dropped",
       {SolidFrame(1, 1), std::vector<uint8_t>(20, 1), SolidFrame(3, 1)},
       {1, 3}},
      {"no frames at all", {}, {}},
      {"first entry empty", {{}, SolidFrame(2, 1)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackBuilder b;
    b.Add(mixtest::FrameTable({{0, 1, 0, 0}}));
    for (const auto& f : c.frames) f.empty() ? b.AddEmpty() : b.Add(f);
    PackPtr pack = OpenBuilt(b);
    CStampSeq seq;
    // Loading succeeds even with no usable frame; the frame table alone decides that.
    ASSERT_TRUE(seq.LoadFromPack(pack.get()));
    EXPECT_EQ(Widths(seq), c.widths);
  }
}

TEST(CStampSeq, StopsAtAnUnreadableEntry) {
  PackBuilder b;
  b.Add(mixtest::FrameTable({{0, 1, 0, 0}}));
  b.Add(SolidFrame(1, 1), PackBuilder::Storage::Stored);
  // Compressed, because zlib notices the damage and the read itself fails.
  b.Add(SolidFrame(2, 1), PackBuilder::Storage::Compressed);
  b.Add(SolidFrame(3, 1));
  std::vector<uint8_t> bytes = b.Build();
  // Word 0 of a directory record is the entry's offset; adding 3 steps past the two-byte zlib
  // header into the deflate data.
  bytes.at(mixtest::GetU32(bytes, mixtest::DirWord(2, 0)) + 3) ^= 0xFF;  // corrupt entry 2's stream
  PackPtr pack(PackOpenMemory(bytes.data(), bytes.size()));
  CStampSeq seq;
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  // A failed read ends the sequence like an empty entry does, so the intact frame in entry 3 is
  // not loaded.
  EXPECT_EQ(Widths(seq), std::vector<int>{1});
}

TEST(CStampSeq, PackageWithoutFrameTableIsRefused) {
  struct Case {
    const char* name;
    std::function<void(PackBuilder&)> build;
  };
  const std::vector<Case> cases = {
      {"no entries", [](PackBuilder&) {}},
      {"empty frame table",
       [](PackBuilder& b) {
         b.AddEmpty();
         b.Add(SolidFrame(2, 2));
       }},
      {"frame table of 15 bytes",
       [](PackBuilder& b) {
         // Too short for even one record.
         b.Add(std::vector<uint8_t>(15, 0));
         b.Add(SolidFrame(2, 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackBuilder b;
    c.build(b);
    PackPtr pack = OpenBuilt(b);
    ASSERT_TRUE(pack);
    // A refusal leaves what the sequence held.
    CStampSeq seq;
    // Values that a fresh sequence would not have, so a load that cleared or changed something
    // before refusing would be caught.
    seq.images.push_back(std::make_unique<CStampImage>());
    seq.currentFrame = 5;
    seq.xOffset = 9;
    std::string error;
    EXPECT_FALSE(seq.LoadFromPack(pack.get(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(seq.frameCount(), 1);
    EXPECT_EQ(seq.currentFrame, 5);
    EXPECT_EQ(seq.xOffset, 9);
  }
  CStampSeq seq;
  EXPECT_FALSE(seq.LoadFromPack(nullptr));
}

TEST(CStampSeq, LoadingReplacesEarlierFrames) {
  CStampSeq seq;
  PackPtr first = OpenBuilt(StampPackage(Frames(5)));
  ASSERT_TRUE(seq.LoadFromPack(first.get()));
  PackPtr second = OpenBuilt(StampPackage(Frames(2)));
  ASSERT_TRUE(seq.LoadFromPack(second.get()));
  // 2 and not 7: the second load does not append.
  EXPECT_EQ(seq.frameCount(), 2);
}

TEST(CStampSeq, StartFrameOutsideTheFrames) {
  CStampSeq seq;
  PackPtr pack = OpenBuilt(StampPackage(Frames(3), FrameRecord{-4, 1, 0, 0}));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_EQ(seq.currentFrame, 0);  // a negative start begins at the first frame
  EXPECT_FALSE(seq.Finished());

  // With 3 frames, index 3 is one past the last. Unlike a negative start it is not pulled back, so
  // the sequence is finished from the outset.
  pack = OpenBuilt(StampPackage(Frames(3), FrameRecord{3, 1, 0, 0}));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_TRUE(seq.Finished());
  EXPECT_EQ(seq.CurrentImage(), nullptr);
  seq.Advance();  // nothing to advance
  EXPECT_EQ(seq.currentFrame, 3);
  // Rewind goes to frame 0, not to the start frame from the record, which was 3 here.
  seq.Rewind();
  EXPECT_EQ(seq.currentFrame, 0);
  EXPECT_EQ(seq.CurrentImage()->width, 1);
}

// Draws (advances) until finished, as one tick does per active entry; returns the ticks taken.
int RunToEnd(CStampSeq& seq) {
  int ticks = 0;
  // The limit turns a sequence that never finishes into a wrong tick count instead of a hang; the
  // longest run expected here is 32 ticks.
  while (!seq.Finished() && ticks < 1000) {
    seq.Advance();
    ++ticks;
  }
  return ticks;
}

TEST(CStampSeq, AdvanceToggleGivesOneTickThenTwoTicksPerFrame) {
  CStampSeq seq;
  PackPtr pack = OpenBuilt(StampPackage(Frames(16)));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));

  // First run: every toggle is 1 after decoding, so one tick per frame.
  EXPECT_EQ(RunToEnd(seq), 16);
  // The visit that moves on leaves the toggle at 0. Rewind does not set it back to 1, so the next
  // run needs two visits per frame.
  for (const auto& image : seq.images) EXPECT_EQ(image->advanceToggle, 0);
  seq.Rewind();
  // Every later run: the first visit flips the toggle back to 1, the second moves on.
  std::vector<int> shown;
  while (!seq.Finished()) {
    shown.push_back(seq.currentFrame);
    seq.Advance();
  }
  ASSERT_EQ(shown.size(), 32u);
  // Ticks 0 and 1 show frame 0, ticks 2 and 3 show frame 1, and ticks 30 and 31 show frame 15.
  for (size_t t = 0; t < shown.size(); ++t) EXPECT_EQ(shown[t], static_cast<int>(t / 2)) << t;
  seq.Rewind();
  // The second run left the toggles at 0 again, so a third takes 32 ticks too.
  EXPECT_EQ(RunToEnd(seq), 32);
}

TEST(CStampSeq, EmptyFramesKeepTheirPlaceAndTicks) {
  // Frames 1 and 3 have a side of 0: they stay in the sequence, so frame 4
  // still comes in the fifth tick of the first run and the tenth of later ones.
  CStampSeq seq;
  PackPtr pack = OpenBuilt(StampPackage(
      {SolidFrame(2, 2), SolidFrame(0, 3), SolidFrame(3, 2), SolidFrame(4, 0), SolidFrame(5, 2)}));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_EQ(Widths(seq), (std::vector<int>{2, 0, 3, 4, 5}));
  std::vector<int> shown;
  while (!seq.Finished()) {
    // Indexes the list directly, so the test does not depend on what CurrentImage returns for a
    // frame without area.
    shown.push_back(seq.images[static_cast<size_t>(seq.currentFrame)]->width);
    seq.Advance();
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 0, 3, 4, 5}));
  seq.Rewind();
  // Five frames at two ticks each, the two empty ones included.
  EXPECT_EQ(RunToEnd(seq), 10);
}

TEST(CStampSeq, SequenceWithoutFramesIsFinishedAtOnce) {
  CStampSeq seq;
  PackPtr pack = OpenBuilt(StampPackage({}));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  EXPECT_EQ(seq.frameCount(), 0);
  // Index 0 already equals the frame count of 0, so there is no first tick.
  EXPECT_TRUE(seq.Finished());
  EXPECT_EQ(RunToEnd(seq), 0);
}

TEST(CStampSeq, FreeImagesEmptiesTheList) {
  CStampSeq seq;
  PackPtr pack = OpenBuilt(StampPackage(Frames(4)));
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  seq.FreeImages();
  EXPECT_EQ(seq.frameCount(), 0);
  EXPECT_TRUE(seq.Finished());
}

TEST(CStampSeq, LoadsFromMemory) {
  const std::vector<uint8_t> bytes = StampPackage(Frames(3), FrameRecord{1, 1, 2, 3}).Build();
  CStampSeq seq;
  ASSERT_TRUE(seq.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(seq.frameCount(), 3);
  EXPECT_EQ(seq.currentFrame, 1);
  const std::vector<uint8_t> junk = mixtest::NoiseBytes(100);
  EXPECT_FALSE(seq.LoadFromMemory(junk.data(), junk.size()));
  EXPECT_FALSE(seq.LoadFromMemory(nullptr, 0));
}

TEST(CStampSeq, DecodedPixelsPerSequenceAreBounded) {
  // Two of the largest frames: the second would pass the sequence's budget.
  const std::vector<uint8_t> big = SolidFrame(CStampImage::kMaxSide, CStampImage::kMaxSide);
  PackBuilder b =
      StampPackage({big, big, SolidFrame(2, 2)}, {}, false, PackBuilder::Storage::Stored);
  CStampSeq seq;
  PackPtr pack = OpenBuilt(b);
  ASSERT_TRUE(seq.LoadFromPack(pack.get()));
  // Passing the budget ends the loading, so the small third frame is missing too, yet the load as
  // a whole succeeds with what fitted.
  ASSERT_EQ(seq.frameCount(), 1);
  EXPECT_EQ(seq.images[0]->width, CStampImage::kMaxSide);
}

}  // namespace
