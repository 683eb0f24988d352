// The mix document on the live canned visualization: the adapter reaches the
// handler's members and operations, and a mix's ticks draw what its cues say.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "player/document/CKvmData.h"
#include "player/document/CannedAnimationTarget.h"
#include "player/skin/CBackgroundImage.h"
#include "player/skin/CSkin.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "tests/document/DocumentFixtures.h"
#include "tests/support/MemoryVisHost.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"

using kvmtest::MixEntries;

namespace {

// The two sizes differ, so swapping width and height would show up in the pixel comparisons.
constexpr int kW = 24;
constexpr int kH = 16;

// A live canned handler, made current as the feedback thread would.
class LiveCannedTest : public ::testing::Test {
 protected:
  // The handler is made current before the test body runs, because ticks without a current handler
  // neither draw nor count.
  LiveCannedTest() {
    skin_.skinsDir = (dir_ / "Skins");
    CurrentCanned::Set(&canned_);
  }
  // This body runs before any member is destroyed, so the handler is released while canned_ still
  // exists.
  ~LiveCannedTest() override { CurrentCanned::Release(&canned_); }

  // Both loaders need the mix open, so they sit between OpenMix and CloseMix; ticks then work from
  // what the document holds. A failed ASSERT_TRUE leaves only this helper, and the calling test
  // carries on.
  void Load(const MixEntries& entries) {
    ASSERT_TRUE(doc_.OpenMix(mixtest::WriteBytes(dir_ / "mix.kvm", kvmtest::BuildMix(entries))));
    doc_.LoadCues();
    doc_.LoadStamps();
    doc_.CloseMix();
  }
  // Tick numbers start at 0: on a fresh document Ticks(2) runs ticks 0 and 1 and leaves
  // tickCount() at 2.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) doc_.Tick();
  }
  // The surface as a picture, and one painted by want(x, y), y bottom-up.
  Surface Got() const {
    return SurfaceFromPixels(kW, kH, canned_.surface().pixels(), RowOrder::BottomUp);
  }
  // Pixels are laid out row by row from the bottom, so (4, 5) is index 5 * 24 + 4 = 124 and y ==
  // kH - 1 is the top row. Got() uses the same row order, so the two compare directly.
  template <typename F>
  static Surface Want(F want) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels[static_cast<size_t>(y) * kW + x] = want(x, y);
    return SurfaceFromPixels(kW, kH, pixels.data(), RowOrder::BottomUp);
  }

  // Declaration order matters: canned_ is built on visHost_, and doc_ on host_ and skin_.
  // Destruction runs in reverse, so doc_ goes first, while what it was given still exists.
  const TempFolder dir_{"mixdoc"};
  MemoryVisHost visHost_{kW, kH};
  CannedHandler canned_{visHost_, 1, kW, kH};
  kvmtest::RecordingHost host_;
  CSkin skin_;
  CKvmData doc_{host_, skin_};
};

TEST_F(LiveCannedTest, TheAdapterWritesTheMembersAndCallsTheOperations) {
  CannedAnimationTarget target(canned_);
  CBackgroundImage picture;
  target.PutFadeLevel(77);
  target.PutFadeDirection(1);
  target.PutCycling(true);
  target.PutPictureShown(true);
  target.PutPicture(&picture);
  target.PutPulse(false);
  EXPECT_EQ(canned_.fadeLevel, 77);
  EXPECT_EQ(canned_.fadeDirection, 1);
  EXPECT_TRUE(canned_.cycling);
  EXPECT_TRUE(canned_.pictureShown);
  EXPECT_EQ(canned_.picture, &picture);
  EXPECT_FALSE(target.pulse());

  // The Set operations do more than store their argument: SetPulse(true) also takes the fade level
  // from 77 to 0.
  target.SetColourIndex(3);
  EXPECT_EQ(canned_.colour, CannedHandler::kPalette[3]);
  target.SetPulse(true);
  EXPECT_TRUE(target.pulse());
  EXPECT_EQ(canned_.fadeLevel, 0);
  target.SetCycling(true, 9);
  EXPECT_EQ(canned_.colourIndex, 9);
  // Compared as a difference, so blits made by the calls above do not matter.
  const int blits = visHost_.window->BlitCount();
  target.BeginFrame();
  target.Present();
  EXPECT_EQ(visHost_.window->BlitCount(), blits + 1);
}

TEST_F(LiveCannedTest, AMixShowsItsColourAndStampAtTheTicksItsCuesName) {
  MixEntries entries = kvmtest::NoEntries();
  // The last cue reads as tick 3, stamp 0, column 4, row 5.
  entries[CKvmData::kCueEntry] = kvmtest::CueTable("0 pulse off\n0 colour 1\n3 stamp 0 4 5\n");
  std::vector<std::vector<uint8_t>> frames = {mixtest::SolidFrame(3, 2, {10, 20, 30, 255})};
  entries[CKvmData::kFirstStampEntry] = mixtest::StampPackage(frames).Build();
  Load(entries);

  Ticks(2);  // the built-in cues leave a fresh handler grey
  ExpectSamePixels(Got(), Want([](int, int) { return CannedHandler::kGrey; }), "grey");

  Ticks(1);  // tick 2: pulse off and colour 1, flat; the top row stays grey
  const uint32_t red = CannedHandler::kPalette[1];
  ExpectSamePixels(
      Got(), Want([&](int, int y) { return y == kH - 1 ? CannedHandler::kGrey : red; }), "colour");

  Ticks(1);  // tick 3: the stamp at column 4, row 5 from the bottom
  // The 3 x 2 frame covers columns 4 to 6 and rows 5 to 6. Its bytes 10, 20, 30 are blue, green,
  // red, which gives 0x1E140A.
  ExpectSamePixels(Got(), Want([&](int x, int y) -> uint32_t {
                     if (y == kH - 1) return CannedHandler::kGrey;
                     if (x >= 4 && x < 7 && y >= 5 && y < 7) return 0x1E140A;
                     return red;
                   }),
                   "stamp");
  EXPECT_EQ(visHost_.window->BlitCount(), 4);
  EXPECT_EQ(doc_.tickCount(), 4);
}

TEST_F(LiveCannedTest, NoTickRunsOrCountsWithoutALiveHandlerOrAfterTheSongEnded) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = kvmtest::CueTable("2 colour 1\n");
  Load(entries);
  CurrentCanned::Release(&canned_);
  Ticks(3);
  EXPECT_EQ(doc_.tickCount(), 0);
  CurrentCanned::Set(&canned_);
  host_.ended = true;
  Ticks(3);
  EXPECT_EQ(doc_.tickCount(), 0);
  EXPECT_EQ(visHost_.window->BlitCount(), 0);
  // The script's one cue and two built-in ones: the table was loaded, so an empty table is not why
  // nothing ran.
  EXPECT_EQ(doc_.cues().size(), 3u);
}

TEST_F(LiveCannedTest, ANewTableResetsTheLiveHandler) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = kvmtest::CueTable("5 colour 1\n");
  Load(entries);
  Ticks(2);
  // Each value is the opposite of, or differs from, what the reset must restore. No tick follows
  // the second Load, so the loading itself has to do it.
  canned_.cycling = true;
  canned_.pulse = false;
  canned_.fadeDirection = 0;
  Load(entries);
  EXPECT_FALSE(canned_.cycling);
  EXPECT_TRUE(canned_.pulse);
  EXPECT_EQ(canned_.fadeDirection, -1);
}

TEST_F(LiveCannedTest, ClearLeavesTheHandlerNoReferenceToAFreedPicture) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = kvmtest::CueTable("2 picture show 0\n");
  entries[CKvmData::kFirstPictureEntry] = kvmtest::Picture(kW, kH, 0x405060);
  Load(entries);
  // The cue names tick 2, which is the third tick to run.
  Ticks(3);
  ASSERT_EQ(canned_.picture, doc_.pictures()[0].get());
  EXPECT_TRUE(canned_.pictureShown);
  doc_.Clear();
  EXPECT_EQ(canned_.picture, nullptr);
}

}  // namespace
