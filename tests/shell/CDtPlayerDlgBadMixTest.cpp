// Damaged and hostile mixes, loaded by the main window the way a user loads
// them (the command line, then OPEN or a new start): each loads what is valid
// and skips the rest, or says that its song could not be loaded, and leaves
// nothing half done behind, so the next mix loads and plays. The hostile mixes
// are made from the entries of a good one, each replaced, emptied, truncated
// or dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "platform/Surface.h"
#include "player/document/CKvmData.h"
#include "player/mix/CStampImage.h"
#include "player/mix/PackFile.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "tests/shell/PlaybackFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/PackBuilder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<Bytes>;

constexpr int kSong = CKvmData::kSongEntry;
constexpr int kSkin = CKvmData::kSkinEntry;
constexpr int kCues = CKvmData::kCueEntry;
constexpr int kFirstStamp = CKvmData::kFirstStampEntry;
constexpr int kFirstPicture = CKvmData::kFirstPictureEntry;
constexpr int kMixEntries = kFirstPicture + CKvmData::kPictureEntries;

// The good mix: two stamp sequences, two pictures and cues that use them all.
constexpr char kGoodCues[] =
    "2 colour 3\n3 stamp 1 4 6\n4 picture show 1\n5 stamp 0 10 10\n6 picture hide\n";
constexpr size_t kGoodCueCount = 5;
constexpr size_t kBuiltInCues = 2;
constexpr int kGoodStamps = 2;
constexpr int kGoodPictures = 2;

// The skin in effect after a load: the mix's own (the authoring tool's small
// fixture skin), or the fallback, Marzet. Both go by the name "Marzet" once
// loaded, so they are told apart by their size.
enum Skin { kOwnSkin, kFallbackSkin };

enum class Outcome {
  kPlays,      // the mix loads and plays
  kSongFails,  // the player says the song could not be loaded; OPEN works
  kRefused,    // no mix at all: the window stays idle and OPEN works
};

// What a mix that plays has loaded.
struct Loaded {
  Skin skin;
  size_t sequences;
  size_t pictures;
  size_t cues;  // pending before the first tick
};
constexpr Loaded kEverything{kOwnSkin, kGoodStamps, kGoodPictures, kBuiltInCues + kGoodCueCount};

Bytes FirstHalf(const Bytes& b) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
}

Bytes Build(const Entries& entries, PackBuilder::Storage storage = PackBuilder::Storage::Smallest) {
  PackBuilder builder;
  for (const Bytes& entry : entries) {
    if (entry.empty())
      builder.AddEmpty();
    else
      builder.Add(entry, storage);
  }
  return builder.Build();
}

// Every entry of a pack file held in memory, read with the player's own
// reader (an entry that does not read is empty).
Entries EntriesOf(const Bytes& pack) {
  PackPtr opened(PackOpenMemory(pack.data(), pack.size()));
  EXPECT_NE(opened, nullptr);
  Entries entries;
  for (int i = 0; opened && i < opened->entryCount; ++i) {
    uint32_t size = 0;
    EntryBuffer data(static_cast<uint8_t*>(PackReadEntry(opened.get(), i, &size)));
    entries.emplace_back(data.get(), data.get() + (data ? size : 0));
  }
  return entries;
}

// The mix cut in the middle of entry `index`'s data.
Bytes CutInEntry(const Entries& entries, int index) {
  Bytes mix = Build(entries);
  const uint32_t offset = mixtest::GetU32(mix, mixtest::DirWord(index, 0));
  const uint32_t unpacked = mixtest::GetU32(mix, mixtest::DirWord(index, 1));
  const uint32_t stored = mixtest::GetU32(mix, mixtest::DirWord(index, 2));
  mix.resize(offset + (stored == 0 ? unpacked : stored) / 2);
  return mix;
}

Bytes CutAt(const Entries& entries, size_t size) {
  Bytes mix = Build(entries);
  mix.resize(std::min(size, mix.size()));
  return mix;
}

// The tail of the mix: the last byte of its last picture missing.
Bytes WithoutLastByte(const Entries& entries) {
  Bytes mix = Build(entries);
  mix.pop_back();
  return mix;
}

// Cue records of every kind the player knows and some it does not, with
// arguments in and out of their ranges, all due in the first ticks.
constexpr int32_t kAnyKind[] = {-2, 0, 1, 2, 3, 4, 5, 6, 1000, INT_MIN, INT_MAX};
constexpr int32_t kAnyNumber[] = {-1, 0, 1, 15, 16, 23, 24, 255, INT_MIN, INT_MAX};
constexpr int32_t kAnyRow[] = {-1, 0, 171, INT_MIN, INT_MAX};
constexpr size_t kCuesOutOfRange =
    std::size(kAnyKind) * std::size(kAnyNumber) * std::size(kAnyNumber) * std::size(kAnyRow);
Bytes CuesOutOfRange() {
  Bytes table;
  int tick = 0;
  for (int32_t kind : kAnyKind)
    for (int32_t a : kAnyNumber)
      for (int32_t b : kAnyNumber)
        for (int32_t c : kAnyRow)
          for (int32_t v : {tick++ % 8, kind, a, b, c})
            mixtest::AppendU32(table, static_cast<uint32_t>(v));
  return table;
}

// A table far above the document's cap: every record a colour cue due at once.
constexpr size_t kMillionsOfCues = 3 * CKvmData::kMaxCues;
Bytes MillionsOfCues() {
  Bytes record;
  for (int32_t v : {2, 2, 5, 0, 0}) mixtest::AppendU32(record, static_cast<uint32_t>(v));
  Bytes table;
  table.reserve(kMillionsOfCues * record.size());
  for (size_t i = 0; i < kMillionsOfCues; ++i)
    table.insert(table.end(), record.begin(), record.end());
  return table;
}

// One frame as large as a stamp image may be, which alone fills the pixels all
// sequences of a mix may hold together.
Bytes StampAtTheSizeLimits() {
  return mixtest::StampPackage({mixtest::SolidFrame(CStampImage::kMaxSide, CStampImage::kMaxSide)})
      .Build();
}

// Pictures as large as the player decodes at all, after one that alone fills
// the pixels all pictures of a mix may hold together.
Bytes PictureOf(int width, int height) {
  return WriteBmp8(width, height, {0x123456},
                   Bytes(static_cast<size_t>(width) * static_cast<size_t>(height), 0));
}
Bytes PicturesAtTheSizeLimits(Entries e) {
  e[kFirstPicture] = PictureOf(4096, 4096);
  const Bytes largest = PictureOf(8192, 8192);
  static_assert(size_t{8192} * 8192 == Surface::kMaxPixels);
  for (int i = 1; i < CKvmData::kPictureEntries; ++i) e[kFirstPicture + i] = largest;
  return Build(e);
}

struct BadMix {
  const char* name;
  // Makes the hostile mix's bytes from the good mix's entries.
  std::function<Bytes(Entries)> make;
  Outcome outcome;
  Loaded loaded;  // when it plays
};

// Replaces entries: {index, content} pairs.
std::function<Bytes(Entries)> With(
    std::vector<std::pair<int, std::function<Bytes(const Entries&)>>> changes) {
  return [changes](Entries e) {
    for (const auto& [index, content] : changes) e.at(static_cast<size_t>(index)) = content(e);
    return Build(e);
  };
}
std::function<Bytes(const Entries&)> Empty() {
  return [](const Entries&) { return Bytes{}; };
}
std::function<Bytes(const Entries&)> Noise(size_t n) {
  return [n](const Entries&) { return mixtest::NoiseBytes(n); };
}
std::function<Bytes(const Entries&)> EntryOf(int index) {
  return [index](const Entries& e) { return e.at(static_cast<size_t>(index)); };
}
// The mix's skin package with its entry `skinEntry` emptied: it opens, and
// loading it fails part way.
std::function<Bytes(const Entries&)> SkinWithout(int skinEntry) {
  return [skinEntry](const Entries& e) {
    Entries skin = EntriesOf(e.at(kSkin));
    skin.at(static_cast<size_t>(skinEntry)).clear();
    return Build(skin);
  };
}
std::function<Bytes(const Entries&)> HalfOf(int index) {
  return [index](const Entries& e) { return FirstHalf(e.at(static_cast<size_t>(index))); };
}
std::function<Bytes(Entries)> Only(size_t count) {
  return [count](Entries e) {
    e.resize(count);
    return Build(e);
  };
}
std::function<Bytes(Entries)> EmptyRange(int first, int count) {
  return [first, count](Entries e) {
    for (int i = first; i < first + count; ++i) e.at(static_cast<size_t>(i)).clear();
    return Build(e);
  };
}

const BadMix kBadMixes[] = {
    // Missing entries: the pack holds fewer.
    {"NoEntriesAtAll", Only(0), Outcome::kSongFails, {}},
    {"OnlyTheSong", Only(1), Outcome::kPlays, {kFallbackSkin, 0, 0, kBuiltInCues}},
    {"NoCuesStampsOrPictures", Only(2), Outcome::kPlays, {kOwnSkin, 0, 0, kBuiltInCues}},
    {"NoStampsOrPictures", Only(3), Outcome::kPlays, {kOwnSkin, 0, 0, kEverything.cues}},
    {"MoreEntriesThanAMixHas",
     [](Entries e) {
       e.resize(kMixEntries + 7, mixtest::NoiseBytes(300));
       return Build(e);
     },
     Outcome::kPlays, kEverything},
    // Empty entries.
    {"EveryEntryEmpty", EmptyRange(0, kMixEntries), Outcome::kSongFails, {}},
    {"SongEmpty", With({{kSong, Empty()}}), Outcome::kSongFails, {}},
    {"SkinEmpty",
     With({{kSkin, Empty()}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"CuesEmpty",
     With({{kCues, Empty()}}),
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, kGoodPictures, kBuiltInCues}},
    {"StampsEmpty",
     EmptyRange(kFirstStamp, CKvmData::kStampEntries),
     Outcome::kPlays,
     {kOwnSkin, 0, kGoodPictures, kEverything.cues}},
    {"PicturesEmpty",
     EmptyRange(kFirstPicture, CKvmData::kPictureEntries),
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, 0, kEverything.cues}},
    // Entries that are not what they should be.
    {"SongNotAudio", With({{kSong, Noise(64 * 1024)}}), Outcome::kSongFails, {}},
    {"SongIsTheSkin", With({{kSong, EntryOf(kSkin)}}), Outcome::kSongFails, {}},
    {"SongCutInHalf", With({{kSong, HalfOf(kSong)}}), Outcome::kPlays, kEverything},
    {"SkinNoise",
     With({{kSkin, Noise(5000)}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"SkinIsAPicture",
     With({{kSkin, EntryOf(kFirstPicture)}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"SkinIsAStampPackage",
     With({{kSkin, EntryOf(kFirstStamp)}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"SkinFailsPartWay",
     With({{kSkin, SkinWithout(SkinLayout::kFirstButtonRectEntry + 3)}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"SkinCutInHalf",
     With({{kSkin, HalfOf(kSkin)}}),
     Outcome::kPlays,
     {kFallbackSkin, kGoodStamps, kGoodPictures, kEverything.cues}},
    {"CuesAPartialRecord",
     With({{kCues,
            [](const Entries& e) {
              return Bytes(e[kCues].begin(), e[kCues].begin() + MixCue::kRecordSize - 1);
            }}}),
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, kGoodPictures, kBuiltInCues}},
    {"StampsThatAreNotStampPackages",
     With({{kFirstStamp, Noise(4000)},
           {kFirstStamp + 2, EntryOf(kFirstPicture)},
           {kFirstStamp + 3, [](const Entries&) { return Build({Bytes{}}); }},
           {kFirstStamp + 4, [](const Entries&) { return Build({Bytes(15, 1)}); }}}),
     Outcome::kPlays,
     // The first is no pack file: it ends the stamps.
     {kOwnSkin, 0, kGoodPictures, kEverything.cues}},
    {"PicturesThatAreNotBmps",
     With({{kFirstPicture,
            [](const Entries&) {
              const TempFolder dir("png");
              ToolFixtures::WritePng(dir / "p.png", ToolFixtures::BackgroundPicture(0), false);
              return ToolFixtures::ReadBytes(dir / "p.png");
            }},
           {kFirstPicture + 2, Noise(60000)},
           {kFirstPicture + 3, HalfOf(kFirstPicture + 1)},
           {kFirstPicture + 4, EntryOf(kFirstStamp)}}),
     Outcome::kPlays,
     // Each keeps its number as an empty picture; the sixth entry is missing.
     {kOwnSkin, kGoodStamps, 5, kEverything.cues}},
    // Truncated mixes.
    {"CutInTheEntryCount", [](Entries e) { return CutAt(e, 3); }, Outcome::kRefused, {}},
    {"CutInTheDirectory", [](Entries e) { return CutAt(e, 4 + 16 * 10); }, Outcome::kRefused, {}},
    {"CutInTheSong", [](Entries e) { return CutInEntry(e, kSong); }, Outcome::kSongFails, {}},
    {"CutInTheSkin",
     [](Entries e) { return CutInEntry(e, kSkin); },
     Outcome::kPlays,
     {kFallbackSkin, 0, 0, kBuiltInCues}},
    {"CutInTheCues",
     [](Entries e) { return CutInEntry(e, kCues); },
     Outcome::kPlays,
     {kOwnSkin, 0, 0, kBuiltInCues}},
    {"CutInTheSecondStamp",
     [](Entries e) { return CutInEntry(e, kFirstStamp + 1); },
     Outcome::kPlays,
     {kOwnSkin, 1, 0, kEverything.cues}},
    {"CutInTheSecondPicture",
     [](Entries e) { return CutInEntry(e, kFirstPicture + 1); },
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, 1, kEverything.cues}},
    {"LastByteMissing",
     [](Entries e) { return WithoutLastByte(e); },
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, 1, kEverything.cues}},
    // Hostile sizes and values.
    {"CuesOutOfRange",
     With({{kCues, [](const Entries&) { return CuesOutOfRange(); }}}),
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, kGoodPictures, kBuiltInCues + kCuesOutOfRange}},
    {"ACueTableOfMillionsOfRecords",
     With({{kCues, [](const Entries&) { return MillionsOfCues(); }}}),
     Outcome::kPlays,
     {kOwnSkin, kGoodStamps, kGoodPictures, kBuiltInCues + CKvmData::kMaxCues}},
    {"TwentyFourStampsAtTheSizeLimits",
     [](Entries e) {
       const Bytes stamp = StampAtTheSizeLimits();
       for (int i = 0; i < CKvmData::kStampEntries; ++i) e[kFirstStamp + i] = stamp;
       // Stored as they are: the package compresses its frame itself.
       return Build(e, PackBuilder::Storage::Stored);
     },
     Outcome::kPlays,
     {kOwnSkin, 1, kGoodPictures, kEverything.cues}},
    {"SixPicturesAtTheSizeLimits",
     PicturesAtTheSizeLimits,
     Outcome::kPlays,
     // The first fills the budget; the others keep their numbers, empty.
     {kOwnSkin, kGoodStamps, 6, kEverything.cues}},
};

void PrintTo(const BadMix& mix, std::ostream* os) {
  *os << mix.name;
}

class BadMixTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    CDtPlayerApp::SetMessageBoxHook(
        [this](const std::string& text, const std::string&) { said_.push_back(text); });
    theApp.skin.Select(kMarzet);
    ASSERT_TRUE(theApp.skin.Load());
    marzetVisWidth_ = theApp.skin.visRect.load().Width();
    ASSERT_NE(marzetVisWidth_, ToolFixtures::kVisWidth);
    CDtPlayerDlg& d = Open();
    marzetWidth_ = d.skinBitmap.width();
    ASSERT_NE(marzetWidth_, ToolFixtures::kSkinWidth);
    dlg_->Destroy();
    dlg_.reset();
  }

  // A mix with an entry of every kind: a 30 s song, the fixture skin, two
  // stamp sequences, two pictures, cues.
  std::string GoodMix(const std::string& name) {
    const std::string src = MixSource(name, 30);
    fs::remove(src + "/skin.kvs");
    ToolFixtures::WriteSkinFolder(src + "/skin");
    ToolFixtures::WriteFile(src + "/cues.txt", kGoodCues);
    for (int s = 0; s < ToolFixtures::kStampCount; ++s)
      for (int f = 0; f < ToolFixtures::kStampFrames[s]; ++f)
        ToolFixtures::WritePng(
            src + "/stamps/0" + std::to_string(s) + "-stamp/f" + std::to_string(f) + ".png",
            ToolFixtures::StampFrame(s, f), true);
    for (int i = 0; i < ToolFixtures::kPictureCount; ++i)
      ToolFixtures::WritePng(src + "/pictures/" + std::to_string(i) + ".png",
                             ToolFixtures::BackgroundPicture(i), false);
    return PackMix(src, name);
  }

  // Every entry of a mix, read back with the player's own reader (an entry
  // that does not read is empty).
  static Entries ReadEntries(const std::string& path) {
    return EntriesOf(ToolFixtures::ReadBytes(path));
  }

  std::string WriteMix(const std::string& name, const Bytes& bytes) {
    const std::string path = scratch_ / (name + ".kvm");
    std::string why;
    EXPECT_TRUE(ReportTo(&why, AtomicFile::WriteWhole(path, bytes))) << why;
    return path;
  }

  // The files under a folder, by path below it; folders end in "/".
  static std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
      std::string rel = fs::relative(e.path(), folder).string();
      if (e.is_directory()) rel += "/";
      out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The program folder (the installed skins folder is inside it) and the
  // user's cache, where the working files go.
  std::vector<std::string> ProgramFiles() const { return FilesIn(program_.path()); }
  static std::vector<std::string> WorkingFiles() { return FilesIn(theApp.cacheDir); }
  // What a load may leave in the cache: the skins' working folder, and the
  // converted song when one was converted. The program folder keeps what was
  // installed.
  static std::vector<std::string> Kept(bool withSong) {
    std::vector<std::string> kept = {"Skins/", "Skins/" + std::string(CSkin::kWorkingFolder) + "/"};
    if (withSong) kept.push_back(CKvmData::kWavFileName);
    std::sort(kept.begin(), kept.end());
    return kept;
  }
  void ExpectLeft(bool withSong) {
    EXPECT_EQ(WorkingFiles(), Kept(withSong));
    EXPECT_EQ(ProgramFiles(), (std::vector<std::string>{"Skins/", "Skins/Marzet.kvs"}));
  }

  // The load left nothing half done: no mix in use, no converter running,
  // OPEN enabled.
  void ExpectIdleAfterFailure(const std::string& where) {
    SCOPED_TRACE(where);
    CDtPlayerDlg& d = *dlg_;
    ExpectRow(kIdle, "after the failed load");
    EXPECT_FALSE(theApp.mixLoaded);
    EXPECT_EQ(theApp.playList.songCount(), 0);
    EXPECT_FALSE(d.mix->pack);
    EXPECT_FALSE(d.mix->converter().running());
    EXPECT_TRUE(d.mix->cues().empty());
    EXPECT_TRUE(d.mix->sequences().empty());
    EXPECT_TRUE(d.mix->pictures().empty());
  }

  void ExpectLoaded(const Loaded& l, const std::string& where) {
    SCOPED_TRACE(where);
    CDtPlayerDlg& d = *dlg_;
    ExpectRow(kPlaying, "after the load");
    EXPECT_TRUE(theApp.mixLoaded);
    const int visWidth = theApp.skin.visRect.load().Width();
    EXPECT_EQ(visWidth, l.skin == kOwnSkin ? ToolFixtures::kVisWidth : marzetVisWidth_)
        << (l.skin == kOwnSkin ? "the mix's own skin" : "the fallback skin");
    EXPECT_EQ(d.skinBitmap.width(), l.skin == kOwnSkin ? ToolFixtures::kSkinWidth : marzetWidth_);
    EXPECT_EQ(d.mix->sequences().size(), l.sequences);
    EXPECT_EQ(d.mix->pictures().size(), l.pictures);
    EXPECT_EQ(d.mix->cues().size(), l.cues);
    EXPECT_FALSE(d.mix->pack);
  }

  // Plays the loaded mix through its first cues (the animation runs on the
  // live canned visualization), then stops it.
  void PlayAWhileThenStop(int ticks = 10) {
    ASSERT_TRUE(PumpUntilState(1));
    const int32_t ticksBefore = dlg_->mix->tickCount();
    // Bounded, so an animation that does not run fails instead of hanging.
    for (int i = 0; i < kMaxTickWaits && dlg_->mix->tickCount() < ticksBefore + ticks; ++i)
      PumpFor(CDtPlayerDlg::kTickMs);
    EXPECT_GE(dlg_->mix->tickCount(), ticksBefore + ticks) << "the animation runs";
    Click("STOP");
    ExpectRow(kStopped, "after STOP");
    ASSERT_TRUE(PumpUntilState(0));
  }

  // The good mix, chosen with OPEN in the open window.
  void OpenWithTheButton(const std::string& mix) {
    ScopedEnv chooser("TUNEBOX_FILE_DIALOG", "own");
    WhenDialog pick("Open", [&] {
      TypeText("\"" + mix + "\"");
      PressKey(Key::Enter);
    });
    Click("OPEN");
    EXPECT_TRUE(pick.ran());
  }

  static constexpr char kMarzet[] = "Marzet";
  static constexpr int kMaxTickWaits = 1000;
  std::vector<std::string> said_;
  int marzetWidth_ = 0;
  int marzetVisWidth_ = 0;
};

class BadMixLoadTest : public BadMixTest, public ::testing::WithParamInterface<BadMix> {};

TEST_P(BadMixLoadTest, LoadsWhatIsValidAndTheNextMixStillPlays) {
  const BadMix& c = GetParam();
  const std::string good = GoodMix("good");
  const std::string bad = WriteMix("bad", c.make(ReadEntries(good)));

  CDtPlayerDlg& d = Open(bad);
  switch (c.outcome) {
    case Outcome::kPlays:
      ExpectLoaded(c.loaded, "the bad mix");
      EXPECT_TRUE(said_.empty());
      PlayAWhileThenStop();
      break;
    case Outcome::kSongFails:
      ASSERT_EQ(said_.size(), 1u);
      EXPECT_EQ(said_[0], CMixLoader::kSongFailedText);
      ExpectIdleAfterFailure("the bad mix");
      break;
    case Outcome::kRefused:
      // Said as OPEN says it, and as the command line does.
      ASSERT_EQ(said_.size(), 1u);
      EXPECT_EQ(said_[0].rfind(std::string(CMixLoader::kNotAMixText) + "\n" + bad + "\n", 0), 0u)
          << said_[0];
      ExpectIdleAfterFailure("the bad mix");
      EXPECT_TRUE(d.mix->mixPath.empty()) << "never opened";
      break;
  }
  {
    SCOPED_TRACE("after the bad mix");
    ExpectLeft(c.outcome == Outcome::kPlays);
  }

  // The next mix: with OPEN where it is still enabled, otherwise in a new window.
  said_.clear();
  if (c.outcome == Outcome::kPlays) {
    dlg_->Destroy();
    dlg_.reset();
    Open(good);
  } else {
    OpenWithTheButton(good);
  }
  ExpectLoaded(kEverything, "the good mix after it");
  EXPECT_TRUE(said_.empty());
  PlayAWhileThenStop();
  {
    SCOPED_TRACE("after the good mix");
    ExpectLeft(true);
  }
}

TEST_F(BadMixTest, WhenNoSkinLoadsAtAllTheMixPlaysInTheSkinItFound) {
  const std::string good = GoodMix("good");
  // A skin that fails part way through its buttons.
  const std::string bad = WriteMix(
      "bad",
      With({{kSkin, SkinWithout(SkinLayout::kFirstButtonRectEntry + 3)}})(ReadEntries(good)));
  CDtPlayerDlg& d = Open();
  // Neither the mix's skin nor the fallback, nor any other package, loads.
  const std::string marzet = program_ / "Skins/Marzet.kvs";
  const std::string aside = scratch_ / "Marzet.kvs";
  fs::rename(marzet, aside);
  ToolFixtures::WriteFile(program_ / "Skins/Broken.kvs", "not a skin");

  OpenWithTheButton(bad);
  EXPECT_TRUE(said_.empty());
  ExpectRow(kPlaying, "after the load");
  EXPECT_EQ(d.skinBitmap.width(), marzetWidth_) << "the window keeps the skin it had";
  EXPECT_EQ(d.mix->sequences().size(), size_t{kGoodStamps});
  EXPECT_EQ(d.mix->pictures().size(), size_t{kGoodPictures});
  PlayAWhileThenStop();
  EXPECT_EQ(ProgramFiles(), (std::vector<std::string>{"Skins/", "Skins/Broken.kvs"}));
  // The mix's package stays where it was written when no skin loads.
  EXPECT_EQ(WorkingFiles(),
            (std::vector<std::string>{"Skins/", "Skins/Current/", "Skins/VuruZize.kvs",
                                      CKvmData::kWavFileName}));

  fs::rename(aside, marzet);
  dlg_->Destroy();
  dlg_.reset();
  Open(good);
  ExpectLoaded(kEverything, "the good mix after it");
  PlayAWhileThenStop();
}

TEST_F(BadMixTest, LoadStopAndExitManyTimesLeaveNothingBehind) {
  // Good and bad mixes in turn, each in a window of its own that EXIT ends.
  const std::string good = GoodMix("good");
  const Entries entries = ReadEntries(good);
  struct Round {
    std::string mix;
    bool plays;
  };
  const std::vector<Round> mixes = {
      {good, true},
      {WriteMix("skin", With({{kSkin, Noise(5000)}})(entries)), true},
      {WriteMix("song", With({{kSong, Noise(64 * 1024)}})(entries)), false},
      {WriteMix("cut", CutInEntry(entries, kFirstStamp + 1)), true},
      {WriteMix("pictures", With({{kFirstPicture, Noise(60000)}})(entries)), true},
  };
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    const Round& r = mixes[static_cast<size_t>(round) % mixes.size()];
    SCOPED_TRACE("round " + std::to_string(round) + ": " + r.mix);
    said_.clear();
    Open(r.mix);
    if (r.plays) {
      EXPECT_TRUE(said_.empty());
      PlayAWhileThenStop(3);
    } else {
      EXPECT_EQ(said_, std::vector<std::string>{CMixLoader::kSongFailedText});
    }
    Click("EXIT");
    EXPECT_FALSE(dlg_->created()) << "EXIT ends the window";
    dlg_.reset();
    theApp.mainDlg = nullptr;
    WindowSystem::Get().SetMainWindow(nullptr);
    ASSERT_EQ(WorkingFiles(), Kept(r.plays));
    ASSERT_EQ(ProgramFiles(), (std::vector<std::string>{"Skins/", "Skins/Marzet.kvs"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, BadMixLoadTest, ::testing::ValuesIn(kBadMixes),
                         [](const ::testing::TestParamInfo<BadMix>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
