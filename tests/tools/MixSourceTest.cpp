/*
 * Builds a mix from a folder of authored sources, opens the bytes as a pack and checks each kind
 * of entry with a reader that fits it: the cue decoder, the stamp loader, the background picture
 * reader and the song probe. The fixture's SetUp loads, builds and opens the mix anew for each of
 * its tests, which then read entries through Entry. Other tests write the mix out as a folder and
 * build it again, spoil one source at a time to see the error text, or swap in a larger picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/AtomicFile.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "player/skin/CBackgroundImage.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/MixLayout.h"
#include "tools/authoring/StampImageWriter.h"
#include "tools/authoring/pictures/PaletteQuantizer.h"
#include "tools/mixpack/MixSource.h"
#include "tools/mixpack/WmaEncoder.h"

namespace {

class MixSourceTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so the tests may use
  // mix and pack without checking them first.
  void SetUp() override {
    ToolFixtures::WriteMixFolder(tmp / "src");
    Result<MixSource> source = MixSource::LoadFolder(tmp / "src");
    ASSERT_TRUE(source.ok()) << source.error();
    Result<std::vector<uint8_t>> bytes = source->Build();
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    mix = bytes.take();
    std::string why;
    // The file stays in the folder under this name because the extraction test reads it again; mix
    // keeps the same bytes in memory for the final comparison.
    ASSERT_TRUE(ReportTo(&why, AtomicFile::WriteWhole(tmp / "fixture.kvm", mix))) << why;
    pack.reset(PackOpen((tmp / "fixture.kvm").c_str()));
    ASSERT_TRUE(pack);
  }
  // Copies one entry out of the pack; the buffer that was read is released on return. An entry
  // that yields no buffer comes back as an empty vector, which is how the tests recognise an
  // unused slot.
  std::vector<uint8_t> Entry(int i) {
    uint32_t size = 0;
    EntryBuffer buf(static_cast<uint8_t*>(PackReadEntry(pack.get(), i, &size)));
    return buf ? std::vector<uint8_t>(buf.get(), buf.get() + size) : std::vector<uint8_t>{};
  }

  // Members are destroyed in reverse order, so the pack is closed before the folder object goes.
  TempFolder tmp;
  std::vector<uint8_t> mix;
  PackPtr pack;
};

TEST_F(MixSourceTest, HasThirtyThreeEntriesInTheirPlaces) {
  ASSERT_EQ(pack->entryCount, MixLayout::kEntryCount);
  EXPECT_FALSE(Entry(MixLayout::kSongEntry).empty());
  const std::vector<uint8_t> skin = Entry(MixLayout::kSkinEntry);
  PackPtr skinPack(PackOpenMemory(skin.data(), skin.size()));
  ASSERT_TRUE(skinPack);
  EXPECT_EQ(skinPack->entryCount, 72);
  // Comparing two truth values checks both directions: a slot below the count must hold something,
  // and a slot from the count upwards must be empty. With 2 stamps, slots 0 and 1 are filled and
  // slot 2 is the first empty one.
  for (int i = 0; i < MixLayout::kStampSlots; ++i)
    EXPECT_EQ(Entry(MixLayout::kFirstStampEntry + i).empty(), i >= ToolFixtures::kStampCount)
        << "stamp slot " << i;
  for (int i = 0; i < MixLayout::kPictureSlots; ++i)
    EXPECT_EQ(Entry(MixLayout::kFirstPictureEntry + i).empty(), i >= ToolFixtures::kPictureCount)
        << "picture slot " << i;
}

TEST_F(MixSourceTest, CuesAreStoredAsWritten) {
  const std::vector<uint8_t> table = Entry(MixLayout::kCueEntry);
  // A remainder would mean a record cut short, so the size is checked before the table is decoded.
  ASSERT_EQ(table.size() % CueScript::kRecordSize, 0u);
  const std::vector<CueRecord> cues = CueScript::Decode(table.data(), table.size());
  const std::vector<CueRecord> want = {{0, 2, 3, 0, 0},    {5, 0, 1, 4, 6},  {33, 3, 1, 1, 0},
                                       {40, 4, 0, 0, 0},   {41, 5, 1, 7, 0}, {50, 3, 0, 0, 0},
                                       {60, 0, 0, -3, 20}, {70, 1, 0, 0, 0}, {80, -1, 0, 0, 0}};
  EXPECT_EQ(cues, want);
}

TEST_F(MixSourceTest, StampsArePremultipliedWithTheKeyFirst) {
  for (int s = 0; s < ToolFixtures::kStampCount; ++s) {
    const std::vector<uint8_t> package = Entry(MixLayout::kFirstStampEntry + s);
    CStampSeq seq;
    std::string why;
    ASSERT_TRUE(seq.LoadFromMemory(package.data(), package.size(), &why)) << why;
    ASSERT_EQ(seq.frameCount(), ToolFixtures::kStampFrames[s]);
    // Stamp 1 is the one with settings of its own: it starts at frame 1 with offset 2,-3. The
    // others have to come out with zeros.
    EXPECT_EQ(seq.currentFrame, s == 1 ? 1 : 0);
    EXPECT_EQ(seq.xOffset, s == 1 ? 2 : 0);
    EXPECT_EQ(seq.yOffset, s == 1 ? -3 : 0);
    PackPtr stampPack(PackOpenMemory(package.data(), package.size()));
    for (int f = 0; f < seq.frameCount(); ++f) {
      // The stored palette: entry 0 magenta with opacity 0, the rest premultiplied.
      uint32_t size = 0;
      // Entry 0 of a stamp package is not a frame, so frame f is read from entry 1 + f.
      EntryBuffer rec(static_cast<uint8_t*>(PackReadEntry(stampPack.get(), 1 + f, &size)));
      ASSERT_TRUE(rec);
      const uint8_t* e0 = rec.get() + 16;
      EXPECT_EQ(e0[0], 255);
      EXPECT_EQ(e0[1], 0);
      EXPECT_EQ(e0[2], 255);
      EXPECT_EQ(e0[4], 0);
      // The palette size is a little-endian 16-bit number in bytes 12 and 13; the palette follows
      // at byte 16 with 8 bytes an entry. A size of 5 would put the last entry at byte 48.
      const int n = rec.get()[12] | rec.get()[13] << 8;
      for (int i = 1; i < n; ++i) {
        const uint8_t* e = rec.get() + 16 + 8 * i;
        // In a premultiplied entry no colour byte can exceed the opacity in byte 4. Entry 0 breaks
        // this rule on purpose, with 255 beside opacity 0, which is why the loop starts at 1.
        EXPECT_LE(std::max({e[0], e[1], e[2]}), e[4]) << "frame " << f << " entry " << i;
      }
      // Decoded frames are the source frames, premultiplied (few colours: exact).
      const CStampImage& image = *seq.images[f];
      const Surface src = ToolFixtures::StampFrame(s, f);
      ASSERT_EQ(image.width, src.width());
      int soft = 0;
      for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
          // A pixel of opacity 0 has no colour worth comparing, and the stored key is magenta, so
          // both sides count such pixels as 0.
          const uint32_t want = src.PixelFromTop(x, y) >> 24
                                    ? PaletteQuantizer::Premultiply(src.PixelFromTop(x, y))
                                    : 0;
          // Decoded rows run from the bottom up: in a picture 10 rows high, source row 0 is
          // decoded row 9.
          const uint32_t got = image.At(image.height - 1 - y, x);
          EXPECT_EQ(got >> 24 ? got : 0, want) << s << "/" << f << " " << x << "," << y;
          soft += (got >> 24) > 0 && (got >> 24) < 255;
        }
      EXPECT_GT(soft, 0) << "soft edges survive";
    }
  }
}

TEST_F(MixSourceTest, PicturesDecodeThroughTheBackgroundReader) {
  for (int i = 0; i < ToolFixtures::kPictureCount; ++i) {
    const std::vector<uint8_t> bmp = Entry(MixLayout::kFirstPictureEntry + i);
    // An ASSERT, because the next line reads byte 28 and must not run on a shorter entry.
    ASSERT_GE(bmp.size(), 1078u);
    EXPECT_EQ(bmp[28], 8) << "8 bits a pixel";
    CBackgroundImage image;
    ASSERT_TRUE(image.LoadBmp(bmp.data(), bmp.size()));
    ASSERT_EQ(image.width(), ToolFixtures::kVisWidth);
    ASSERT_EQ(image.height(), ToolFixtures::kVisHeight);
    const Surface src = ToolFixtures::BackgroundPicture(i);
    double error = 0;
    int worst = 0;
    for (int r = 0; r < image.height(); ++r)
      for (int x = 0; x < image.width(); ++x) {
        const uint32_t v = image.Pixel(x, r);  // red in the low byte; row 0 the bottom
        const uint32_t s = src.PixelFromTop(x, image.height() - 1 - r);
        // The two pictures hold red and blue at opposite ends, so the low byte of v is compared
        // with bits 16 to 23 of s, and the other way round for blue.
        const int d[3] = {
            std::abs(static_cast<int>(v & 0xFF) - static_cast<int>((s >> 16) & 0xFF)),
            std::abs(static_cast<int>((v >> 8) & 0xFF) - static_cast<int>((s >> 8) & 0xFF)),
            std::abs(static_cast<int>((v >> 16) & 0xFF) - static_cast<int>(s & 0xFF))};
        for (int c : d) error += c, worst = std::max(worst, c);
      }
    // At 8 bits a pixel a picture has at most 256 colours, so an exact match cannot be asked for.
    // The sum is divided by the number of channel values, which gives the mean error of one
    // channel; worst bounds a single value, so a few badly wrong pixels cannot hide in a good
    // mean.
    EXPECT_LT(error / (image.width() * image.height() * 3), 4.0) << "picture " << i;
    EXPECT_LT(worst, 48) << "picture " << i;
  }
}

TEST_F(MixSourceTest, SongIsWindowsMediaAudioThatDecodes) {
  // The folder supplies song.wav, so these names also show that Build stored a converted song.
  Result<SongInfo> info = WmaEncoder::ProbeBytes(Entry(MixLayout::kSongEntry));
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->container, "asf");
  EXPECT_EQ(info->codec, "wmav2");
  EXPECT_EQ(info->channels, 2);
  EXPECT_NEAR(info->seconds(), 1.0, 0.1);
}

TEST_F(MixSourceTest, ExtractedFolderRebuildsTheSameMix) {
  Result<MixSource> read = MixSource::ReadFile(tmp / "fixture.kvm");
  ASSERT_TRUE(read.ok()) << read.error();
  const Status written = read->WriteFolder(tmp / "extracted");
  ASSERT_TRUE(written) << written.error();
  Result<MixSource> again = MixSource::LoadFolder(tmp / "extracted");
  ASSERT_TRUE(again.ok()) << again.error();
  // Encoding the song a second time could change its bytes, and the comparison of the whole mix
  // below would then fail.
  EXPECT_EQ(again->song, read->song) << "a WMA song is kept as it is";
  Result<std::vector<uint8_t>> rebuilt = again->Build();
  ASSERT_TRUE(rebuilt.ok());
  EXPECT_EQ(rebuilt.value(), mix);
}

TEST(MixSourceErrors, NameTheFileAndTheProblem) {
  // Each case damages an otherwise good folder through spoil, which gets the folder's path;
  // fragment is the part of the message that must name the file, the line or the number at fault.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
    const char* fragment;
  } cases[] = {
      {"no song", [](const std::string& d) { std::filesystem::remove(d + "/song.wav"); },
       "has no song"},
      {"bad song",
       [](const std::string& d) { ToolFixtures::WriteFile(d + "/song.wav", "RIFF nonsense"); },
       "song.wav: "},
      {"no skin", [](const std::string& d) { std::filesystem::remove_all(d + "/skin"); },
       "has no skin"},
      {"bad cue",
       [](const std::string& d) {
         ToolFixtures::WriteFile(d + "/cues.txt", "1 pulse on\n2 jump\n");
       },
       "cues.txt:2: unknown cue kind"},
      {"stamp out of range",
       [](const std::string& d) { ToolFixtures::WriteFile(d + "/cues.txt", "9 stamp 5 0 0\n"); },
       "tick 9 starts stamp 5 but the mix has 2 stamp sequences"},
      {"picture out of range",
       [](const std::string& d) { ToolFixtures::WriteFile(d + "/cues.txt", "9 picture show 4\n"); },
       "shows picture 4 but the mix has 2 pictures"},
      {"empty stamp",
       [](const std::string& d) { std::filesystem::create_directories(d + "/stamps/02-empty"); },
       "02-empty: a stamp folder needs at least one PNG frame"},
      {"bad stamp settings",
       [](const std::string& d) {
         ToolFixtures::WriteFile(d + "/stamps/00-stamp/stamp.txt", "start 9\n");
       },
       "stamp.txt:1: start needs a frame number from 0 to 2"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's damage out of the next.
    TempFolder tmp;
    ToolFixtures::WriteMixFolder(tmp / "src");
    c.spoil(tmp / "src");
    // The mistakes have to be found while loading; Build is not reached.
    Result<MixSource> source = MixSource::LoadFolder(tmp / "src");
    ASSERT_FALSE(source.ok()) << c.what;
    EXPECT_NE(source.error().find(c.fragment), std::string::npos)
        << c.what << ": " << source.error();
  }
}

}  // namespace

namespace {

TEST(MixSourcePictures, AreMadeToTheVisualizationSize) {
  TempFolder tmp;
  ToolFixtures::WriteMixFolder(tmp / "src");
  // Twice the area's size, one flat colour: scaled down, the colour stays.
  ToolFixtures::WritePng(tmp / "src/pictures/0.png",
                         Surface::Create(2 * ToolFixtures::kVisWidth, 2 * ToolFixtures::kVisHeight,
                                         RowOrder::TopDown, 0x00336699u)
                             .take(),
                         false);
  Result<MixSource> source = MixSource::LoadFolder(tmp / "src");
  ASSERT_TRUE(source.ok()) << source.error();
  Result<std::vector<uint8_t>> bytes = source->Build();
  ASSERT_TRUE(bytes.ok());
  PackPtr pack(PackOpenMemory(bytes->data(), bytes->size()));
  uint32_t size = 0;
  EntryBuffer bmp(
      static_cast<uint8_t*>(PackReadEntry(pack.get(), MixLayout::kFirstPictureEntry, &size)));
  ASSERT_TRUE(bmp);
  CBackgroundImage image;
  ASSERT_TRUE(image.LoadBmp(bmp.get(), size));
  EXPECT_EQ(image.width(), ToolFixtures::kVisWidth);
  EXPECT_EQ(image.height(), ToolFixtures::kVisHeight);
  // The source colour 0x336699 has red 0x33 and blue 0x99; with the two swapped it reads 0x996633.
  EXPECT_EQ(image.Pixel(5, 5), 0x00996633u) << "Windows colour value: red in the low byte";
}

}  // namespace
