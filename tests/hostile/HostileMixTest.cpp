// Hostile mixes, each built by the test support, through the real mix
// document: open, cues, stamps, a few hundred ticks, clear. Whatever a mix
// declares, what the document holds stays bounded (frames a sequence holds,
// the pixel budget each frame costs against), the load says what it cut, and
// the next mix loads in full. (Peak memory and load time of the same mixes
// through the real player: scripts/ci.d/45-hostile-xvfb.sh.)
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "player/document/CKvmData.h"
#include "player/mix/CStampSeq.h"
#include "player/skin/CSkin.h"
#include "tests/document/DocumentFixtures.h"
#include "tests/support/HostileMix.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using kvmtest::MixEntries;

constexpr int kTicks = 300;

// Cues that start every stamp number a mix can have, in the first ticks.
MixEntries StartEveryStamp() {
  MixEntries entries = kvmtest::NoEntries();
  std::string script;
  for (int s = 0; s < CKvmData::kStampEntries; ++s)
    script += std::to_string(2 + s) + " stamp " + std::to_string(s) + " 10 10\n";
  entries[CKvmData::kCueEntry] = kvmtest::CueTable(script);
  return entries;
}

// The largest frame-bomb package the document still reads (just under its
// package size limit): every package of it costs a full read.
uint32_t FramesUnderThePackageLimit() {
  return (CKvmData::kMaxStampPackageBytes - 4 - 16 - 16 - 16) / 16;
}

struct Case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
};

const Case kCases[] = {
    {"frame bomb of 478 KB",
     [] { return hostile::FrameBombMix(hostile::FramesForMixOf(478000), StartEveryStamp()); }},
    {"frame bomb of 706 KB",
     [] { return hostile::FrameBombMix(hostile::FramesForMixOf(706000), StartEveryStamp()); }},
    {"frame bomb of 2.5 MB",
     [] { return hostile::FrameBombMix(hostile::FramesForMixOf(2500000), StartEveryStamp()); }},
    {"frame bomb just under the package limit",
     [] { return hostile::FrameBombMix(FramesUnderThePackageLimit(), StartEveryStamp()); }},
    {"millions of frames that do not decode",
     [] {
       return hostile::StampMix(hostile::FrameBombPackage(FramesUnderThePackageLimit(), true),
                                StartEveryStamp());
     }},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class HostileMixTest : public ::testing::TestWithParam<Case> {
 protected:
  HostileMixTest() { skin_.skinsDir = dir_ / "Skins"; }

  void Load(const std::vector<uint8_t>& bytes, const std::string& name) {
    ASSERT_TRUE(doc_.OpenMix(mixtest::WriteBytes(dir_ / name, bytes))) << doc_.lastError();
    doc_.LoadCues(target_);
    doc_.LoadStamps();
    doc_.CloseMix();
  }

  const TempFolder dir_{"hostile"};
  kvmtest::RecordingHost host_;
  kvmtest::RecordingTarget target_;
  CSkin skin_;
  CKvmData doc_{host_, skin_};
};

TEST_P(HostileMixTest, WhatTheDocumentHoldsIsBoundedAndTheNextMixLoads) {
  Load(GetParam().make(), "hostile.kvm");
  size_t cost = 0;
  for (const auto& sequence : doc_.sequences()) {
    EXPECT_LE(sequence->frameCount(), CStampSeq::kMaxFrames);
    // Every frame costs something, empty or not.
    EXPECT_EQ(sequence->Cost(),
              static_cast<size_t>(sequence->frameCount()) * CStampSeq::kMinFrameCost);
    cost += sequence->Cost();
  }
  EXPECT_LE(cost, CKvmData::kMaxStampPixels);
  EXPECT_FALSE(doc_.loadNote().empty()) << "the load says what it cut";
  for (int t = 0; t < kTicks; ++t) doc_.Tick(target_);
  EXPECT_EQ(target_.frames, kTicks);
  doc_.Clear();

  MixEntries good = kvmtest::NoEntries();
  good[CKvmData::kCueEntry] = kvmtest::CueTable("2 stamp 1 0 0\n");
  good[CKvmData::kFirstStampEntry] = kvmtest::StampPackage(3);
  good[CKvmData::kFirstStampEntry + 1] = kvmtest::StampPackage(5, 4, 4);
  Load(kvmtest::BuildMix(good), "good.kvm");
  ASSERT_EQ(doc_.sequences().size(), 2u);
  EXPECT_EQ(doc_.sequences()[1]->frameCount(), 5);
  EXPECT_TRUE(doc_.loadNote().empty()) << doc_.loadNote();
  for (int t = 0; t < 10; ++t) doc_.Tick(target_);
  EXPECT_TRUE(doc_.activeStamps().empty()) << "the good mix's stamp ran its five frames";
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileMixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
