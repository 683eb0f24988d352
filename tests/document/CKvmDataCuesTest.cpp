// The cue rules of the mix document: the cue table as read, and what each
// tick does to the canned visualization, checked against a recording target.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "player/document/CKvmData.h"
#include "player/skin/CSkin.h"
#include "tests/document/DocumentFixtures.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/authoring/CueScript.h"

using kvmtest::CueTable;
using kvmtest::MixEntries;
using kvmtest::Picture;
using kvmtest::StampPackage;

namespace {

using Calls = std::vector<std::string>;

class CueTest : public ::testing::Test {
 protected:
  CueTest() {
    skin_.skinsDir = (dir_ / "Skins");
    target_.pictureName = [this](const CBackgroundImage* p) { return PictureName(p); };
    target_.sequenceName = [this](const CStampSeq* s) { return SequenceName(s); };
  }

  // Opens a mix of these entries and runs the loads the cues depend on.
  void Load(const MixEntries& entries) {
    // The division binds tighter than the plus, so this is the path "mix" in the temporary folder
    // with the number and ".kvm" appended. Counting up gives a second load in the same test a file
    // of its own.
    const std::string path = mixtest::WriteBytes(dir_ / "mix" + std::to_string(loads_++) + ".kvm",
                                                 kvmtest::BuildMix(entries));
    // A failed ASSERT returns from Load alone: the test body still goes on, with the lists as they
    // were.
    ASSERT_TRUE(doc_.OpenMix(path));
    // The target is needed at load time already, because a table that replaces an older one resets
    // the animation through it.
    doc_.LoadCues(target_);
    doc_.LoadStamps();
    doc_.CloseMix();
  }
  // Fills the first stamp and picture entries without gaps, so cue argument i means the i-th of
  // them. All sequences have two frames and all pictures look alike; only their place in the list
  // tells them apart.
  void LoadScript(const std::string& script, int pictures = 0, int sequences = 0) {
    MixEntries entries = kvmtest::NoEntries();
    entries[CKvmData::kCueEntry] = CueTable(script);
    for (int i = 0; i < sequences; ++i)
      entries[static_cast<size_t>(CKvmData::kFirstStampEntry + i)] = StampPackage(2);
    for (int i = 0; i < pictures; ++i)
      entries[static_cast<size_t>(CKvmData::kFirstPictureEntry + i)] = Picture(4, 3, 0x102030);
    Load(entries);
  }
  // Runs n more ticks from wherever the document stands. Ticks count from 0, so after a fresh load
  // Ticks(3) has run ticks 0, 1 and 2.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) doc_.Tick(target_);
  }

  std::string PictureName(const CBackgroundImage* p) const {
    const auto& list = doc_.pictures();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == p) return Numbered(i);
    // An object that is not in the document's list shows as "?" in the recorded call, which makes
    // the comparison with the expected "#i" fail.
    return "?";
  }
  // "#i", built piece by piece (GCC 12 warns falsely of "#" + string in Release).
  static std::string Numbered(size_t i) {
    std::string name = "#";
    name += std::to_string(i);
    return name;
  }
  std::string SequenceName(const CStampSeq* s) const {
    const auto& list = doc_.sequences();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == s) return Numbered(i);
    return "?";
  }

  const TempFolder dir_{"mixdoc"};
  kvmtest::RecordingHost host_;
  CSkin skin_;
  // Members are built in this order and destroyed in reverse, so host_ and skin_ exist before doc_
  // takes them and are still there when it goes.
  CKvmData doc_{host_, skin_};
  kvmtest::RecordingTarget target_;
  int loads_ = 0;
};

// ---- the table as read

TEST_F(CueTest, AnEmptyTableHoldsOnlyTheBuiltInCues) {
  LoadScript("");
  // A cue is its tick, its kind and three arguments: cycling goes off at tick 0 and the pulse goes
  // on at tick 1.
  const std::vector<MixCue> want = {{0, MixCue::kCycle, 0, 0, 0}, {1, MixCue::kPulse, 1, 0, 0}};
  EXPECT_EQ(std::vector<MixCue>(doc_.cues().begin(), doc_.cues().end()), want);
  // One tick more than the built-ins need, to show that neither of them runs again.
  Ticks(3);
  EXPECT_EQ(target_.CueCalls(), (Calls{"0 SetCycling(0,0)", "1 SetPulse(1)"}));
}

TEST_F(CueTest, AMissingTableHoldsOnlyTheBuiltInCues) {
  Load(kvmtest::NoEntries());
  EXPECT_EQ(doc_.cues().size(), 2u);
}

TEST_F(CueTest, KindMinusOneIsDroppedAndUnknownKindsWaitUntilDue) {
  // "raw" gives the kind as a number, so the first line is a cue of kind -1 at tick 4 and the
  // second one of kind 77 at tick 5.
  LoadScript("4 raw -1 0 0 0\n5 raw 77 1 2 3\n");
  // Two built-ins and the kind 77 cue; the kind -1 cue never reached the list.
  ASSERT_EQ(doc_.cues().size(), 3u);
  EXPECT_EQ(doc_.cues().back(), (MixCue{5, 77, 1, 2, 3}));
  Ticks(5);
  EXPECT_EQ(doc_.cues().size(), 1u);  // ticks 0 ... 4 ran
  Ticks(1);
  // Tick 5 takes the unknown cue off the list although it makes no call.
  EXPECT_TRUE(doc_.cues().empty());
  EXPECT_EQ(target_.CueCalls(), (Calls{"0 SetCycling(0,0)", "1 SetPulse(1)"}));
}

TEST_F(CueTest, ATrailingPartialRecordIsIgnored) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueTable("9 colour 4\n");
  for (int i = 0; i < 5; ++i) entries[CKvmData::kCueEntry].push_back(0xEE);
  // One record takes 20 bytes, so 25 bytes are one whole record and a quarter of the next.
  ASSERT_EQ(entries[CKvmData::kCueEntry].size(), 25u);
  Load(entries);
  ASSERT_EQ(doc_.cues().size(), 3u);
  EXPECT_EQ(doc_.cues().back(), (MixCue{9, MixCue::kColour, 4, 0, 0}));
}

TEST_F(CueTest, StoredTicksBelowTwoAsUnsignedMoveUpByTwo) {
  LoadScript("0 none\n1 none\n2 none\n-1 none\n-7 none\n");
  std::vector<int32_t> ticks;
  for (const MixCue& cue : doc_.cues()) ticks.push_back(cue.tick);
  // Sorted because only the tick values matter here, not where the built-ins stand in the list.
  std::sort(ticks.begin(), ticks.end());
  // The built-ins 0 and 1, the stored 0 and 1 as 2 and 3; negative ticks are
  // huge as unsigned and stay as they are.
  EXPECT_EQ(ticks, (std::vector<int32_t>{-7, -1, 0, 1, 2, 2, 3}));
}

TEST_F(CueTest, AHugeTableIsCutAtTheCueLimit) {
  // The filler cues make no call when they run, so the colour cue in the last place would show up
  // in the calls if it were read.
  std::vector<CueRecord> records(CKvmData::kMaxCues + 1000, CueRecord{6, MixCue::kNone, 0, 0, 0});
  records.back() = CueRecord{7, MixCue::kColour, 3, 0, 0};  // past the limit: never read
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueScript::Encode(records);
  Load(entries);
  // The limit counts stored records only; the two built-in cues come on top of it.
  EXPECT_EQ(doc_.cues().size(), CKvmData::kMaxCues + 2);
  // Ticks 0 to 7, which takes in the tick of the colour cue beyond the limit.
  Ticks(8);
  EXPECT_TRUE(doc_.cues().empty());
  EXPECT_EQ(target_.CueCalls(), (Calls{"0 SetCycling(0,0)", "1 SetPulse(1)"}));
}

// ---- what the cues do, tick by tick

struct CueCase {
  const char* name;
  const char* script;
  int pictures;
  int sequences;
  // The run covers ticks 0 to ticks - 1, so a cue at tick 7 needs at least 8 here.
  int ticks;
  Calls want;  // every call but BeginFrame and Present, "TICK CALL"
};

// How to read the expected calls: a colour cue zeroes the fade level, sets the colour, then sets
// the fade direction to -1 while the pulse is on and to 0 while it is off. Cycling on resets the
// fade before SetCycling, cycling off does not. In raw lines kind 2 is colour, 3 picture, 4 pulse
// and 5 cycling. Each list starts with the two built-in cues, and a stamp sequence of two fresh
// frames draws for two ticks, as at ticks 4 and 5 of the stamp case.
const CueCase kCueCases[] = {
    {"stored ticks 0 and 1 run at ticks 2 and 3",
     "1 colour 4\n0 colour 3\n",
     0,
     0,
     5,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "2 fadeLevel=0", "2 SetColourIndex(3)",
      "2 fadeDirection=-1", "3 fadeLevel=0", "3 SetColourIndex(4)", "3 fadeDirection=-1"}},
    {"a stored tick-0 cue and a tick-2 cue both run at tick 2, in list order",
     "2 colour 5\n0 colour 6\n",
     0,
     0,
     4,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "2 fadeLevel=0", "2 SetColourIndex(5)",
      "2 fadeDirection=-1", "2 fadeLevel=0", "2 SetColourIndex(6)", "2 fadeDirection=-1"}},
    {"three cues of one tick run once each, in file order; a colour reads the pulse",
     "7 colour 1\n7 pulse off\n7 colour 2\n",
     0,
     0,
     10,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "7 fadeLevel=0", "7 SetColourIndex(1)",
      "7 fadeDirection=-1", "7 SetPulse(0)", "7 fadeLevel=0", "7 SetColourIndex(2)",
      "7 fadeDirection=0"}},
    {"cues need not be sorted",
     "9 colour 9\n4 colour 4\n6 colour 6\n",
     0,
     0,
     10,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "4 fadeLevel=0", "4 SetColourIndex(4)",
      "4 fadeDirection=-1", "6 fadeLevel=0", "6 SetColourIndex(6)", "6 fadeDirection=-1",
      "9 fadeLevel=0", "9 SetColourIndex(9)", "9 fadeDirection=-1"}},
    {"a negative tick runs in the first tick, after the built-in cycle cue",
     "-1 colour 2\n",
     0,
     0,
     2,
     {"0 SetCycling(0,0)", "0 fadeLevel=0", "0 SetColourIndex(2)", "0 fadeDirection=-1",
      "1 SetPulse(1)"}},
    {"pulse takes any non-zero argument as on",
     "3 raw 4 7 0 0\n4 pulse off\n",
     0,
     0,
     5,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "3 SetPulse(1)", "4 SetPulse(0)"}},
    {"cycling on resets the fade first; off ignores its colour",
     "4 cycle on 7\n5 raw 5 0 99 0\n",
     0,
     0,
     6,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "4 fadeLevel=0", "4 fadeDirection=-1",
      "4 SetCycling(1,7)", "5 SetCycling(0,99)"}},
    {"pictures are shown by number and hidden by any other first argument",
     "4 picture show 1\n5 picture hide\n6 raw 3 7 0 0\n7 picture show 0\n",
     2,
     0,
     8,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "4 pictureShown=1", "4 picture=#1", "4 ShowPicture(#1)",
      "5 pictureShown=0", "5 HidePicture", "6 pictureShown=0", "6 HidePicture", "7 pictureShown=1",
      "7 picture=#0", "7 ShowPicture(#0)"}},
    {"showing a picture while none is loaded does nothing; hiding still hides",
     "4 picture show 0\n5 picture hide\n",
     0,
     0,
     6,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "5 pictureShown=0", "5 HidePicture"}},
    {"arguments out of range are ignored",
     "3 raw 2 16 0 0\n3 raw 2 -1 0 0\n3 raw 5 1 16 0\n3 raw 5 1 -1 0\n3 raw 3 1 2 0\n"
     "3 raw 3 1 -1 0\n3 raw 0 -1 0 0\n3 raw 0 1 0 0\n3 raw 0 -2147483648 0 0\n",
     2,
     1,
     5,
     {"0 SetCycling(0,0)", "1 SetPulse(1)"}},
    {"the edges of the ranges are taken",
     "3 colour 0\n3 colour 15\n3 cycle on 15\n3 picture show 1\n",
     2,
     0,
     4,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "3 fadeLevel=0", "3 SetColourIndex(0)",
      "3 fadeDirection=-1", "3 fadeLevel=0", "3 SetColourIndex(15)", "3 fadeDirection=-1",
      "3 fadeLevel=0", "3 fadeDirection=-1", "3 SetCycling(1,15)", "3 pictureShown=1",
      "3 picture=#1", "3 ShowPicture(#1)"}},
    {"a stamp cue places its sequence and it plays from the same tick",
     "4 stamp 0 10 20\n",
     0,
     1,
     8,
     {"0 SetCycling(0,0)", "1 SetPulse(1)", "4 DrawStamp(#0@10,20:0)", "5 DrawStamp(#0@10,20:1)"}},
    {"a kind without meaning does nothing",
     "3 none\n3 raw 6 1 1 1\n3 raw 2147483647 1 1 1\n",
     0,
     0,
     4,
     {"0 SetCycling(0,0)", "1 SetPulse(1)"}},
};

// GoogleTest finds this through the type's own namespace and then prints the case by name in
// failure messages instead of dumping its bytes.
void PrintTo(const CueCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture is built anew for each case, so every script starts with empty lists, tick 0 and an
// empty recording.
class CueScriptTest : public CueTest, public ::testing::WithParamInterface<CueCase> {};

TEST_P(CueScriptTest, RunsTheExpectedCalls) {
  const CueCase& c = GetParam();
  LoadScript(c.script, c.pictures, c.sequences);
  // Checked before ticking: a cue that names a picture or sequence which failed to load would be
  // ignored, and the script would be blamed for it.
  ASSERT_EQ(doc_.pictures().size(), static_cast<size_t>(c.pictures));
  ASSERT_EQ(doc_.sequences().size(), static_cast<size_t>(c.sequences));
  Ticks(c.ticks);
  EXPECT_EQ(target_.CueCalls(), c.want) << c.name;
  // CueCalls leaves out BeginFrame and Present, so the frames are checked by their count: one per
  // tick.
  EXPECT_EQ(target_.frames, c.ticks);
  EXPECT_EQ(doc_.tickCount(), c.ticks);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CueScriptTest, ::testing::ValuesIn(kCueCases),
                         [](const ::testing::TestParamInfo<CueCase>& info) {
                           // Test names may hold only letters, digits and underscores, and the
                           // case names are sentences, so the index serves instead.
                           return "Case" + std::to_string(info.index);
                         });

// ---- the frame, and the playing stamps

TEST_F(CueTest, EveryTickBeginsDrawsEachPlayingStampInStartOrderAndPresents) {
  // Sequence 1 is started before sequence 0, so start order and list order differ and the draws
  // show which one counts.
  LoadScript("2 stamp 1 5 6\n2 stamp 0 7 8\n", 0, 2);
  Ticks(3);
  // With two stamps playing a tick makes four calls: begin, two draws, present. The last four are
  // therefore tick 2's.
  const Calls tick2(target_.calls.end() - 4, target_.calls.end());
  EXPECT_EQ(tick2,
            (Calls{"2 BeginFrame", "2 DrawStamp(#1@5,6:0)", "2 DrawStamp(#0@7,8:0)", "2 Present"}));
}

TEST_F(CueTest, AFinishedSequenceLeavesInTheSameTickAndStartsAgainFromItsFirstFrame) {
  // Three frames, the first run starting at frame 1 as the frame table says.
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueTable("2 stamp 0 1 1\n10 stamp 0 3 3\n");
  entries[CKvmData::kFirstStampEntry] = StampPackage(3, 2, 2, /*startFrame=*/1);
  Load(entries);
  ASSERT_EQ(doc_.sequences().size(), 1u);
  // The reference points into the document's list and may be used only until the list is cleared.
  const CStampSeq& sequence = *doc_.sequences()[0];
  EXPECT_EQ(sequence.currentFrame, 1);

  Ticks(3);  // ticks 0, 1, 2
  EXPECT_EQ(doc_.activeStamps().size(), 1u);
  Ticks(1);  // tick 3 shows the last frame and retires the sequence
  EXPECT_TRUE(doc_.activeStamps().empty());
  // The rewind goes to frame 0, not to frame 1 where the frame table started the first run.
  EXPECT_EQ(sequence.currentFrame, 0);

  // Ticks 4 to 16. The second run ends at tick 14, so ticks 15 and 16 would show a draw too many.
  Ticks(13);  // up to tick 16
  // The second run starts at frame 0, which was never shown before, so it
  // lasts one tick; frames 1 and 2 have been shown once and last two.
  EXPECT_EQ(target_.CueCalls(),
            (Calls{"0 SetCycling(0,0)", "1 SetPulse(1)", "2 DrawStamp(#0@1,1:1)",
                   "3 DrawStamp(#0@1,1:2)", "10 DrawStamp(#0@3,3:0)", "11 DrawStamp(#0@3,3:1)",
                   "12 DrawStamp(#0@3,3:1)", "13 DrawStamp(#0@3,3:2)", "14 DrawStamp(#0@3,3:2)"}));
  EXPECT_TRUE(doc_.activeStamps().empty());
}

TEST_F(CueTest, ASequenceStartedTwiceIsInTheListTwiceAndTheLaterEntryLeavesFirst) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueTable("2 stamp 0 1 1\n2 stamp 0 5 5\n");
  entries[CKvmData::kFirstStampEntry] = StampPackage(1);
  Load(entries);
  Ticks(3);  // tick 2: both entries draw at the second place; the first draw ends the run
  // Both list entries share one sequence, with one position and one current frame. The second cue
  // moved it to 5,5, the first draw used up its only frame, and the second draw found no frame,
  // recorded as "-". One entry left for the one run that ended. The other plays the frame again at
  // ticks 3 and 4, two ticks because the frame has been shown before.
  ASSERT_EQ(doc_.activeStamps().size(), 1u);
  Ticks(3);
  EXPECT_EQ(target_.CueCalls(),
            (Calls{"0 SetCycling(0,0)", "1 SetPulse(1)", "2 DrawStamp(#0@5,5:0)",
                   "2 DrawStamp(#0@5,5:-)", "3 DrawStamp(#0@5,5:0)", "4 DrawStamp(#0@5,5:0)"}));
  EXPECT_TRUE(doc_.activeStamps().empty());
}

TEST_F(CueTest, ASequenceWithoutFramesRetiresInTheTickItStarts) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueTable("2 stamp 0 1 1\n");
  entries[CKvmData::kFirstStampEntry] = StampPackage(0);
  Load(entries);
  // A package with no frames still counts as a sequence and takes a number; it is drawn once
  // without a frame and then leaves.
  ASSERT_EQ(doc_.sequences().size(), 1u);
  Ticks(3);
  EXPECT_TRUE(doc_.activeStamps().empty());
  EXPECT_EQ(target_.CueCalls().back(), "2 DrawStamp(#0@1,1:-)");
}

TEST_F(CueTest, PlayingStampsAreBounded) {
  std::string script;
  for (size_t i = 0; i < CKvmData::kMaxActiveStamps + 10; ++i) script += "2 stamp 0 1 1\n";
  script += "2 stamp 0 9 9\n";  // the list is full: not even moved
  LoadScript(script, 0, 1);
  // Ticks 0 and 1 only, so that the sequence can be picked up before all the stamp cues fall due
  // together in tick 2.
  Ticks(2);
  const CStampSeq* sequence = doc_.sequences()[0].get();
  Ticks(1);
  // The last cue would have moved the sequence to 9; x stays 1 because a cue that finds the list
  // full is dropped whole.
  EXPECT_EQ(sequence->x, 1);
  // An upper bound, not an exact count, since entries whose run is over leave the list within the
  // same tick.
  EXPECT_LE(doc_.activeStamps().size(), CKvmData::kMaxActiveStamps);
}

// ---- the song's end, a new table, Clear

TEST_F(CueTest, ATickAfterTheSongEndedDoesNothingAndDoesNotCount) {
  LoadScript("2 colour 3\n");
  Ticks(2);
  // From here the five ticks must leave the tick count, the frames and the waiting colour cue
  // alone.
  host_.ended = true;
  Ticks(5);
  EXPECT_EQ(doc_.tickCount(), 2);
  EXPECT_EQ(target_.frames, 2);
  EXPECT_EQ(doc_.cues().size(), 1u);
  host_.ended = false;
  // The count stood still at 2, so this is tick 2 and the colour cue runs as if there had been no
  // pause.
  Ticks(1);
  EXPECT_EQ(target_.CueCalls().back(), "2 fadeDirection=-1");
}

TEST_F(CueTest, ANewTableResetsTheAnimationOnlyWhenAnOldOneIsHeld) {
  LoadScript("5 colour 3\n");
  EXPECT_TRUE(target_.calls.empty());  // the first table: nothing to reset
  Ticks(2);
  LoadScript("5 colour 4\n");
  // Indexing back from end() picks the last three calls, the reset made while the second table
  // loads. The leading 2 is the recorder's own count, after two ticks.
  EXPECT_EQ(target_.calls.end()[-3], "2 cycling=0");
  EXPECT_EQ(target_.calls.end()[-2], "2 pulse=1");
  EXPECT_EQ(target_.calls.end()[-1], "2 fadeDirection=-1");
  EXPECT_EQ(doc_.tickCount(), 0);
  // Two built-ins and one colour: the new table replaces the cue still waiting from the old one
  // instead of joining it.
  EXPECT_EQ(doc_.cues().size(), 3u);

  doc_.Clear();
  // Emptied after Clear, so that any call found below can only come from loading the table.
  target_.calls.clear();
  LoadScript("5 colour 4\n");
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(CueTest, ANewTableAfterEveryCueRanStillStartsAtTickZero) {
  LoadScript("3 colour 3\n");
  Ticks(10);
  // With no cue left the old table still counts as held, so the load below must reset the
  // animation and the tick count all the same.
  ASSERT_TRUE(doc_.cues().empty());
  target_.calls.clear();
  LoadScript("5 colour 4\n");  // no Clear in between
  EXPECT_EQ(doc_.tickCount(), 0);
  EXPECT_EQ(target_.calls, (Calls{"10 cycling=0", "10 pulse=1", "10 fadeDirection=-1"}));
  target_.calls.clear();
  Ticks(5);
  // The recorder goes on counting while the document starts over: document tick 0 is recorded as
  // 10, and the colour cue of tick 5 as 15.
  EXPECT_EQ(target_.CueCalls(), (Calls{"10 SetCycling(0,0)", "11 SetPulse(1)"}));
  Ticks(1);
  EXPECT_EQ(target_.CueCalls().back(), "15 fadeDirection=-1");
}

TEST_F(CueTest, ANewTableRewindsTheStampsItCutsOff) {
  MixEntries entries = kvmtest::NoEntries();
  entries[CKvmData::kCueEntry] = CueTable("2 stamp 0 1 1\n");
  entries[CKvmData::kFirstStampEntry] = StampPackage(4);
  Load(entries);
  Ticks(4);
  const CStampSeq& sequence = *doc_.sequences()[0];
  // Ticks 2 and 3 showed frames 0 and 1, so frame 2 is next and the run is cut off in the middle.
  ASSERT_EQ(sequence.currentFrame, 2);
  // The mix is closed by now; dropping the playing stamps and rewinding them does not depend on a
  // new table being found.
  doc_.LoadCues(target_);
  EXPECT_TRUE(doc_.activeStamps().empty());
  EXPECT_EQ(sequence.currentFrame, 0);
}

TEST_F(CueTest, ClearEmptiesEveryListButKeepsThePaths) {
  LoadScript("2 stamp 0 1 1\n", 2, 2);
  Ticks(3);
  // The sequence has two frames and only the first has been shown, so there is a playing stamp for
  // Clear to remove.
  ASSERT_FALSE(doc_.activeStamps().empty());
  const std::string mixPath = doc_.mixPath;
  doc_.Clear();
  EXPECT_TRUE(doc_.cues().empty());
  EXPECT_TRUE(doc_.sequences().empty());
  EXPECT_TRUE(doc_.activeStamps().empty());
  EXPECT_TRUE(doc_.pictures().empty());
  EXPECT_EQ(doc_.tickCount(), 0);
  EXPECT_EQ(doc_.mixPath, mixPath);
}

TEST_F(CueTest, LoadingStampsAgainAppendsToTheListsUntilClear) {
  LoadScript("", 2, 3);
  ASSERT_TRUE(doc_.OpenMix(doc_.mixPath));
  doc_.LoadStamps();
  doc_.CloseMix();
  // Three sequences and two pictures from the first load, and the same again from the second, in
  // the same lists.
  EXPECT_EQ(doc_.sequences().size(), 6u);
  EXPECT_EQ(doc_.pictures().size(), 4u);
}

}  // namespace
