/*
 * Checks what a CSkin holds, and what it leaves on disk, after a package is selected and loaded. A
 * typical test adjusts or spoils a SkinFixture, writes it as a .kvs package into a temporary
 * folder, calls Select and then Load, and compares the fields, the files under Current and the
 * shared dialog colours with the fixture. Select settles the name and path from what is on disk at
 * that moment, so the order of writing and selecting matters. Derived fixtures add the search for
 * a loadable package, the remembered name and separate user, installed and working folders. The
 * last test loads skins while a second thread reads them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/BmpFile.h"
#include "platform/DialogColours.h"
#include "player/settings/CReg.h"
#include "player/settings/PlayerSettings.h"
#include "player/skin/CSkin.h"
#include "tests/support/BmpVariants.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
// ButtonRecordsAreCheckedBeforeWriting relies on this to see that a refused record left no file.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 36 04 00 00 gives 0x436, which is 1078. There is no bounds
// check, so the caller must know that at + 3 lies inside the vector. The casts come before the
// shifts so that a top byte of 0x80 or more is not shifted into the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The picture a button file should show: the palette colours by index.
Surface Expected(const PalettedPicture& p) {
  // The top byte of a palette colour is masked off below, so the comparison covers the three
  // colour bytes and nothing else.
  Surface s = Surface::Create(p.width, p.height).take();
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) s.RowFromTop(y)[x] = p.ColourAt(x, y) & 0x00FFFFFF;
  }
  return s;
}

std::string ButtonFile(int button, int picture) {
  return std::string(buttonNames[static_cast<size_t>(button)]) +
         CSkin::kButtonFileSuffixes[static_cast<size_t>(picture)];
}

// Gives a test its own skins folder and a fresh CSkin pointing at it. The dialog colours are
// shared by the whole process and a load changes them, so SetUp puts the defaults back before a
// test starts.
class CSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_.skinsDir = skinsDir_;
    SetDialogColours(kDefaultDialogColours);
  }
  std::string Working(const std::string& file) const { return skinsDir_ + "/Current/" + file; }
  // Kept apart from LoadNamed because an ASSERT macro needs a function that returns void. A
  // failure here is recorded but ends this helper alone; the calling test carries on.
  void Write(const SkinFixture& fixture, const std::string& name) {
    ASSERT_FALSE(fixture.WriteTo(skinsDir_, name).empty());
  }
  // The package must be written before Select, which looks for it on disk and falls back to the
  // name Marzet when it is not there. The result is that of Load, so the same helper serves tests
  // that expect a failure.
  bool LoadNamed(const SkinFixture& fixture, const std::string& name) {
    Write(fixture, name);
    skin_.Select(name);
    return skin_.Load();
  }

  // skinsDir_ is initialised from temp_, so temp_ has to stay declared before it.
  TempFolder temp_{"skin"};
  std::string skinsDir_ = temp_.path();
  CSkin skin_;
};

// Uses a CSkin of its own, untouched by SetUp, so that these are the values of the constructor.
// Other tests lean on them: a visWidth still at 255 shows that a load stopped before the
// visualization rectangle.
TEST_F(CSkinTest, StartsWithTheDocumentedDefaults) {
  CSkin skin;
  EXPECT_EQ(skin.windowWidth, 480);
  EXPECT_EQ(skin.windowHeight, 360);
  EXPECT_EQ(skin.visWidth, 255);
  EXPECT_EQ(skin.visHeight, 172);
  EXPECT_EQ(skin.visLeft, 0);
  EXPECT_EQ(skin.visMask.load(), nullptr);
  EXPECT_EQ(skin.visClipRegion.load(), nullptr);
  EXPECT_EQ(skin.barColour.load(), SkinColour{});
  EXPECT_EQ(std::string(buttonNames[0]) + buttonNames[9], "OPENMUTE");
}

// A default fixture fills all the entries, so a field that Load skipped would show up here as a
// default. The literal colours below are the fixture's default settings, and later tests compare
// with the same numbers.
TEST_F(CSkinTest, LoadsEveryFieldOfACompletePackage) {
  const SkinFixture f;
  ASSERT_TRUE(LoadNamed(f, "Amber"));
  EXPECT_EQ(skin_.GetName(), "Amber");
  EXPECT_EQ(skin_.GetBasePath(), skinsDir_ + "/Amber");
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/Amber.kvs");
  EXPECT_EQ(skin_.GetSkinsDir(), skinsDir_);
  // Load does not leave the package open behind it.
  EXPECT_EQ(skin_.pack, nullptr);
  for (int k = 0; k < SkinFixture::kButtonCount; ++k) {
    EXPECT_EQ(skin_.buttonRects[static_cast<size_t>(k)], f.buttonRects[static_cast<size_t>(k)])
        << k;
  }
  EXPECT_EQ(skin_.webLinkRect, f.webLinkRect);
  EXPECT_EQ(skin_.visRect.load(), f.visRect);
  // The rectangle is also kept as left, top, width and height, and the two forms have to agree.
  EXPECT_EQ(skin_.visLeft, f.visRect.left);
  EXPECT_EQ(skin_.visTop, f.visRect.top);
  EXPECT_EQ(skin_.visWidth, f.visRect.Width());
  EXPECT_EQ(skin_.visHeight, f.visRect.Height());
  EXPECT_EQ(skin_.volSliderRect, f.volSliderRect);
  EXPECT_EQ(skin_.posSliderRect, f.posSliderRect);
  // Windows colour values from the low 8 bits: red + green << 8 + blue << 16.
  EXPECT_EQ(skin_.dialogBkColour, 0x00302010u);
  // Worked out: 0xF0 red + 0xE0 << 8 green + 0xD0 << 16 blue = 0x00D0E0F0.
  EXPECT_EQ(skin_.dialogTextColour, 0x00D0E0F0u);
  // Loading also hands the pair over to the process-wide dialog colours.
  EXPECT_EQ(GetDialogColours().background, 0x00302010u);
  EXPECT_EQ(GetDialogColours().text, 0x00D0E0F0u);
  EXPECT_EQ(skin_.barColour.load(), (SkinColour{RAMP_X, 128, RAMP_Y_DOWN}));
  // Settings are stored unclamped: 300 here and the negative ones below come back exactly as the
  // package gave them.
  EXPECT_EQ(skin_.peakColour.load(), (SkinColour{255, 300, RAMP_Y}));
  EXPECT_EQ(skin_.scopeColour.load(), (SkinColour{RAMP_X_DOWN, 7, 200}));
  EXPECT_EQ(skin_.ghostDotColour.load(), (SkinColour{10, 20, 30}));
  EXPECT_EQ(skin_.ghostTrailColour.load(), (SkinColour{40, 50, 60}));
  EXPECT_EQ(skin_.ghostFade, 6);
  EXPECT_EQ(skin_.smokeDotColour.load(), (SkinColour{-1, -2, -3}));
  EXPECT_EQ(skin_.smokeTrailColour.load(), (SkinColour{-4, 5, 6}));
  EXPECT_EQ(skin_.smokeFade, 9);
  EXPECT_EQ(skin_.electricDotColour.load(), (SkinColour{70, 71, 72}));
  EXPECT_EQ(skin_.electricBeamColour.load(), (SkinColour{73, 74, 75}));
  EXPECT_EQ(skin_.auroraDotColour.load(), (SkinColour{-2, 81, 82}));
  EXPECT_EQ(skin_.auroraBeamColour.load(), (SkinColour{83, -1, 85}));

  const std::shared_ptr<const Surface> mask = skin_.visMask.load();
  ASSERT_NE(mask, nullptr);
  ExpectSamePixels(*mask, f.mask, "vismask");
  // The mask ends up in memory, so no working file of it may remain once the load is over.
  EXPECT_FALSE(fs::exists(Working("vismask.bmp")));
}

// Compares the working copy of the skin picture with the fixture's picture after the same
// replacement is done by hand: near green turns to 0 and everything else, pure green included,
// stays. This package is stored compressed, so the unpacking is covered too.
TEST_F(CSkinTest, SkinPictureLosesItsNearGreenButKeepsPureGreen) {
  SkinFixture f;
  f.storage = PackBuilder::Storage::Compressed;
  ASSERT_TRUE(LoadNamed(f, "Amber"));
  Result<Surface> got = ReadBmpFile(Working("skin.bmp"));
  ASSERT_TRUE(got.ok()) << got.error();
  Surface want = f.picture;
  int nearGreen = 0, pureGreen = 0;
  for (int y = 0; y < want.height(); ++y) {
    for (uint32_t* p = want.RowFromTop(y); p < want.RowFromTop(y) + want.width(); ++p) {
      if (*p == SkinFixture::kNearGreen) {
        *p = 0;
        ++nearGreen;
      }
      // Counted after the replacement above, which writes 0 and so cannot add to this count. Both
      // counts must end above zero, or the picture would hold nothing that tells the two greens
      // apart.
      pureGreen += *p == SkinFixture::kPureGreen;
    }
  }
  ASSERT_GT(nearGreen, 0);
  ASSERT_GT(pureGreen, 0);
  ExpectSamePixels(got.value(), want, "skin");
}

TEST_F(CSkinTest, RecolouringWalksThreeByteGroupsFromThePixelOffset) {
  // A 1 x 3 24-bit picture (rows of 3 bytes and a pad byte) whose pixels start
  // at byte 57, after three gap bytes, with two bytes after the rows. Groups
  // are counted from the offset to the entry's end, whatever the rows: the
  // group at 60 is the first row's pad and the second row's first two bytes.
  // A group cut off by the end and the bytes before the offset stay.
  std::vector<uint8_t> bmp = WriteBmp24(Surface::Create(1, 3, RowOrder::TopDown, 0x123456).take());
  // 54 bytes of headers, then three rows of 3 colour bytes padded to 4.
  ASSERT_EQ(bmp.size(), 54u + 12);
  bmp.insert(bmp.begin() + 54, {0, 254, 0});  // the gap before the pixels
  // Byte 10 begins the pixel offset in a BMP header. 57 fits in its lowest byte, so the other
  // three can stay zero.
  bmp[10] = 57;
  bmp.insert(bmp.end(), {0, 254});  // a group cut off by the end
  // The groups cover bytes 57 to 68. The file is 71 bytes long, so a fifth group at 69 would need
  // byte 71, which does not exist; its 0, 254 must survive.
  const size_t groups[] = {57, 60, 63, 66};
  // The third group differs from the searched value in its first byte alone, so it shows that all
  // three bytes have to match.
  const uint8_t values[][3] = {{0, 254, 0}, {0, 254, 0}, {1, 254, 0}, {0, 254, 0}};
  for (size_t i = 0; i < 4; ++i)
    std::copy(values[i], values[i] + 3, bmp.begin() + static_cast<long>(groups[i]));
  // The odd layout must still be a readable BMP, or the load would fail for that reason and show
  // nothing about the recolouring.
  ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size()).ok());
  SkinFixture f;
  f.entries[0] = bmp;
  ASSERT_TRUE(LoadNamed(f, "Odd"));
  const std::vector<uint8_t> got = Slurp(Working("skin.bmp"));
  std::vector<uint8_t> want = bmp;
  // A matching group 0, 254, 0 turns to 0, 0, 0, so just its middle byte differs: 57 + 1 = 58.
  // Comparing the whole file also shows that the gap bytes at 54 to 56 and the cut-off tail are
  // untouched.
  want[58] = 0;  // the group at 57
  want[61] = 0;  // the group at 60, across the row's padding
  want[67] = 0;  // the group at 66
  EXPECT_EQ(got, want);
}

// The fixture keeps its button pictures in one list, four to a button, so picture j of button k is
// number 4 * k + j: button 2, picture 3 is number 11.
TEST_F(CSkinTest, WritesFourPicturesForEveryButton) {
  const SkinFixture f;
  ASSERT_TRUE(LoadNamed(f, "Amber"));
  for (int k = 0; k < SkinFixture::kButtonCount; ++k) {
    for (int j = 0; j < SkinFixture::kPicturesPerButton; ++j) {
      const std::string path = Working(ButtonFile(k, j));
      Result<Surface> got = ReadBmpFile(path);
      ASSERT_TRUE(got.ok()) << path << ": " << got.error();
      ExpectSamePixels(got.value(), Expected(f.buttons[static_cast<size_t>(4 * k + j)]),
                       ButtonFile(k, j));
    }
  }
}

// Follows one button record byte by byte into the BMP file written from it. The record is a
// 16-byte header, 8 bytes for each palette colour and then the rows from the top; the file has its
// rows from the bottom. Width 35 is chosen because it is not a multiple of 4, so each row carries
// one padding byte.
TEST_F(CSkinTest, ButtonBitmapOfWidth35HasRowsOf36BytesInReverseOrder) {
  PalettedPicture p;
  p.width = 35;
  p.height = 3;
  p.palette = {0x00112233, 0x00445566, 0x00778899};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) p.indices.push_back(static_cast<uint8_t>((x + y) % 3));
  }
  std::vector<uint8_t> record = SkinFixture::ButtonRecord(p);
  // 16 + 8 * 3 = 40, the place of the first row. With three rows of 36 bytes the record is 148
  // bytes long.
  const size_t rows = 16 + 8 * 3;
  ASSERT_EQ(record.size(), rows + 36 * 3);
  // Marks the padding of the top and the bottom row with different values, so that rows written in
  // the wrong order, or padding replaced by zeros, would show in the comparison of rows further
  // down.
  record[rows + 35] = 0x71;  // padding bytes travel with their row
  record[rows + 36 * 2 + 35] = 0x73;
  record[16 + 3] = 0x5A;  // palette bytes past the colour are not used

  const std::string path = temp_ / "OPENU.bmp";
  const Status written = CSkin::WriteButtonBitmap(path, record.data(), record.size());
  ASSERT_TRUE(written) << written.error();
  const std::vector<uint8_t> got = Slurp(path);

  // 1078 is 14 + 40 bytes of headers plus a full colour table of 256 * 4 bytes. The table keeps
  // that size although the picture has three colours.
  ASSERT_EQ(got.size(), 1078u + 36 * 3);
  EXPECT_EQ(got[0], 'B');
  EXPECT_EQ(got[1], 'M');
  EXPECT_EQ(U32(got, 2), got.size());
  EXPECT_EQ(U32(got, 10), 1078u);
  EXPECT_EQ(U32(got, 14), 40u);
  EXPECT_EQ(U32(got, 18), 35u);
  EXPECT_EQ(U32(got, 22), 3u);
  // A two-byte field, one plane; the next one holds 8 bits per pixel.
  EXPECT_EQ(got[26] | got[27] << 8, 1);
  EXPECT_EQ(got[28] | got[29] << 8, 8);
  EXPECT_EQ(U32(got, 30), 0u);
  EXPECT_EQ(U32(got, 34), 0u);
  EXPECT_EQ(U32(got, 38), 2u);
  EXPECT_EQ(U32(got, 42), 2u);
  // The number of colours in use comes from the record, not from the size of the table.
  EXPECT_EQ(U32(got, 46), 3u);
  EXPECT_EQ(U32(got, 50), 0u);
  // Colour table: blue, green, red, 0; the rest of the 256 entries zero.
  EXPECT_EQ(U32(got, 54), 0x00112233u);
  EXPECT_EQ(U32(got, 58), 0x00445566u);
  EXPECT_EQ(U32(got, 62), 0x00778899u);
  // Starts after the three colours, 54 + 3 * 4 = 66. ASSERT stops at the first wrong byte instead
  // of reporting up to a thousand of them.
  for (size_t i = 66; i < 1078; ++i) ASSERT_EQ(got[i], 0) << i;
  // File row r is record row 2 - r: the first row in the file is the last in the record, with its
  // padding byte 0x73.
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(std::equal(got.begin() + 1078 + 36 * r, got.begin() + 1078 + 36 * (r + 1),
                           record.begin() + static_cast<long>(rows + 36 * (2 - r))))
        << "file row " << r;
  }
  Result<Surface> decoded = ReadBmp(got.data(), got.size());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ExpectSamePixels(decoded.value(), Expected(p), "width35");
}

// Runs good and bad records through WriteButtonBitmap and checks both its answer and the file. The
// exact record has 16 + 8 * 3 + 8 * 4 = 72 bytes, and width 8 needs no row padding.
TEST_F(CSkinTest, ButtonRecordsAreCheckedBeforeWriting) {
  const PalettedPicture p = SkinFixture::ButtonPicture(3, 1);  // 8 x 4, 3 colours
  const std::vector<uint8_t> exact = SkinFixture::ButtonRecord(p);
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    bool written;
    size_t fileSize;
  };
  std::vector<uint8_t> manyColours = exact;
  // Bytes 12 and 13 hold the colour count, lowest byte first: 0x2C + 0x01 << 8 = 300. The table in
  // the file holds 256, so the file is no longer than that of the exact record, 1110 bytes, and
  // its count may not pass 256.
  manyColours[12] = 0x2C;  // 300 colours claimed...
  manyColours[13] = 0x01;
  manyColours.resize(16 + 8 * 300 + 8 * 4, 0x01);  // ... and present
  std::vector<uint8_t> noWidth = exact;            // a side of 0 makes no picture a reader takes
  // The side fits in its low byte here, so clearing that one byte makes it 0.
  noWidth[0] = 0;
  std::vector<uint8_t> noHeight = exact;
  noHeight[2] = 0;
  const std::vector<Case> cases = {
      {"exact", exact, true, 1078 + 8 * 4},
      {"surplus counts in the size and is written as zeros", SkinFixture::ButtonRecord(p, 5, 0xCC),
       true, 1078 + 8 * 4 + 5},
      {"one byte short", std::vector<uint8_t>(exact.begin(), exact.end() - 1), false, 0},
      {"header only", std::vector<uint8_t>(exact.begin(), exact.begin() + 16), false, 0},
      {"shorter than a header", std::vector<uint8_t>(exact.begin(), exact.begin() + 15), false, 0},
      {"palette of 300", manyColours, true, 1078 + 8 * 4},
      {"width 0", noWidth, false, 0},
      {"height 0", noHeight, false, 0},
  };
  const std::string path = temp_ / "OPENU.bmp";
  for (const Case& c : cases) {
    // Without this, the file of the previous case could pass for the output of a refused record.
    std::remove(path.c_str());
    EXPECT_EQ(CSkin::WriteButtonBitmap(path, c.record.data(), c.record.size()).ok(), c.written)
        << c.what;
    // A refused record leaves no file at all.
    const std::vector<uint8_t> got = Slurp(path);
    EXPECT_EQ(got.size(), c.fileSize) << c.what;
    // A refused record gives an empty vector, in which the header offsets below would be out of
    // range.
    if (got.size() < 54) continue;
    EXPECT_EQ(U32(got, 2), got.size()) << c.what;
    EXPECT_LE(U32(got, 46), 256u) << c.what;
    // Just the surplus case has bytes here: its five bytes of 0xCC lengthen the file to 1115 but
    // must not be copied into it.
    for (size_t i = 1078 + 8 * 4; i < got.size(); ++i) EXPECT_EQ(got[i], 0) << c.what;
    EXPECT_TRUE(ReadBmp(got.data(), got.size()).ok()) << c.what;
  }
  // A good record still reports failure when its file cannot be created.
  EXPECT_FALSE(
      CSkin::WriteButtonBitmap(temp_ / "no-such-folder/OPENU.bmp", exact.data(), exact.size()));
}

// The fallback changes the name and the base path, while the package path keeps the name that was
// asked for. That is why Load goes on failing after Marzet has been written, until Marzet itself
// is selected.
TEST_F(CSkinTest, SelectingAMissingPackageFallsBackToMarzetByNameOnly) {
  skin_.Select("Nowhere");
  EXPECT_EQ(skin_.GetName(), "Marzet");
  EXPECT_EQ(skin_.GetBasePath(), skinsDir_ + "/Marzet");
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/Nowhere.kvs");
  EXPECT_FALSE(skin_.Load());
  Write(SkinFixture(), "Marzet");
  EXPECT_FALSE(skin_.Load());  // still the missing package
  skin_.Select("Marzet");
  EXPECT_TRUE(skin_.Load());
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/Marzet.kvs");
}

// Select fixes the path although nothing is there yet, and Load opens whatever lies at that path
// later. A package can therefore be selected first and written afterwards, and the name stays
// Marzet.
TEST_F(CSkinTest, APackageWrittenToTheSelectedPathLoadsUnderMarzetsName) {
  skin_.Select("VuruZize");
  EXPECT_EQ(skin_.GetName(), "Marzet");
  SkinFixture mixSkin;
  mixSkin.SetRect(SkinFixture::kVisRect, Rect{0, 0, 100, 50});
  ASSERT_TRUE(mixSkin.WriteTo(skinsDir_, "VuruZize") == skin_.GetPackagePath());
  ASSERT_TRUE(skin_.Load());
  EXPECT_EQ(skin_.GetName(), "Marzet");
  EXPECT_EQ(skin_.visWidth, 100);
  EXPECT_EQ(skin_.visHeight, 50);
}

// Loads two packages into the same CSkin; the second lacks, shortens or replaces optional entries.
// A missing or short entry leaves the field as the first skin set it and does not fail the load.
// The web link rectangle is the exception and becomes empty.
TEST_F(CSkinTest, OptionalEntriesKeepThePreviousSkinsValuesButTheWebLinkEmpties) {
  ASSERT_TRUE(LoadNamed(SkinFixture(), "First"));
  SkinFixture second;
  second.Omit(SkinFixture::kWebLinkRect);
  second.Omit(SkinFixture::kVolSliderRect);
  // A rectangle is four 32-bit numbers, 16 bytes, so this is one byte short.
  second.Truncate(SkinFixture::kPosSliderRect, 15);      // shorter than a rectangle
  second.Truncate(SkinFixture::kBarColours, 5 * 4);      // five of six settings
  second.Truncate(SkinFixture::kGhost, 6 * 4);           // fade missing
  second.Truncate(SkinFixture::kDialogColours, 23);      // short colour pair
  second.SetInts(SkinFixture::kScopeColour, {1, 2, 3});  // exactly enough
  // Seven numbers: 11 to 13 for the dot, 14 to 16 for the trail and 17 for the fade.
  second.SetInts(SkinFixture::kSmoke, {11, 12, 13, 14, 15, 16, 17});
  second.SetEntryCount(70);  // no electric or aurora entries at all
  ASSERT_TRUE(LoadNamed(second, "Second"));
  // A fresh default fixture holds the same values as the package loaded as First.
  const SkinFixture first;
  EXPECT_EQ(skin_.webLinkRect, Rect{});
  EXPECT_EQ(skin_.volSliderRect, first.volSliderRect);
  EXPECT_EQ(skin_.posSliderRect, first.posSliderRect);
  // A short entry is ignored as a whole. The five numbers left in it would have been enough for
  // the bar colour, yet nothing is taken from them; the same goes for the ghost entry without its
  // fade.
  EXPECT_EQ(skin_.barColour.load(), (SkinColour{RAMP_X, 128, RAMP_Y_DOWN}));
  EXPECT_EQ(skin_.ghostFade, 6);
  EXPECT_EQ(skin_.dialogBkColour, 0x00302010u);
  EXPECT_EQ(skin_.scopeColour.load(), (SkinColour{1, 2, 3}));
  EXPECT_EQ(skin_.smokeDotColour.load(), (SkinColour{11, 12, 13}));
  EXPECT_EQ(skin_.smokeFade, 17);
  EXPECT_EQ(skin_.electricDotColour.load(), (SkinColour{70, 71, 72}));
  EXPECT_EQ(skin_.auroraBeamColour.load(), (SkinColour{83, -1, 85}));
}

TEST_F(CSkinTest, AMissingLastDisabledPictureFailsAfterTheOtherButtonFiles) {
  SkinFixture f;
  // Button pictures start at entry 4, so 4 + 4 * 9 + 3 = 43 is the last picture of the last
  // button. The other 39 files are expected on disk, because a failed load does not remove what it
  // had already written.
  f.Omit(43);
  f.SetRect(SkinFixture::kVisRect, Rect{1, 2, 3, 4});
  EXPECT_FALSE(LoadNamed(f, "Broken"));
  for (int k = 0; k < SkinFixture::kButtonCount; ++k) {
    for (int j = 0; j < SkinFixture::kPicturesPerButton; ++j) {
      EXPECT_EQ(fs::exists(Working(ButtonFile(k, j))), !(k == 9 && j == 3)) << ButtonFile(k, j);
    }
  }
  EXPECT_EQ(skin_.buttonRects[9], f.buttonRects[9]);  // earlier steps stay
  EXPECT_EQ(skin_.visWidth, 255);                     // later ones never ran
}

// Spoils one thing at a time in an otherwise good package; the load has to fail with a reason that
// names an entry. The table fixes the entry numbers: 0 is the skin picture, 2 the mask, button
// pictures begin at 4, button rectangles at 48, and 60 is the visualization rectangle.
TEST_F(CSkinTest, ARequiredEntryMissingShortOrAbsurdFailsTheLoad) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*spoil)(SkinFixture&);
  };
  const Case cases[] = {
      {"skin picture", [](SkinFixture& f) { f.Omit(0); }},
      {"mask", [](SkinFixture& f) { f.Omit(2); }},
      {"first button picture", [](SkinFixture& f) { f.Omit(4); }},
      {"a hover picture", [](SkinFixture& f) { f.Omit(21); }},
      {"a record one byte short", [](SkinFixture& f) { f.entries[30].pop_back(); }},
      {"a record with a huge height", [](SkinFixture& f) { f.entries[9][2] = 0xFF; }},
      {"first button rectangle", [](SkinFixture& f) { f.Omit(48); }},
      {"a short button rectangle", [](SkinFixture& f) { f.Truncate(57, 12); }},
      {"vis rectangle", [](SkinFixture& f) { f.Omit(60); }},
      {"short vis rectangle", [](SkinFixture& f) { f.Truncate(60, 15); }},
      {"vis without width",
       [](SkinFixture& f) {
         f.SetRect(60, Rect{10, 10, 10, 20});
       }},
      {"vis without height",
       [](SkinFixture& f) {
         f.SetRect(60, Rect{10, 10, 20, 10});
       }},
      {"vis inside out",
       [](SkinFixture& f) {
         f.SetRect(60, Rect{20, 20, 10, 10});
       }},
      {"vis too wide",
       [](SkinFixture& f) {
         // One more than the largest side accepted: the package after the loop has sides of
         // exactly 4096 and loads.
         f.SetRect(60, Rect{0, 0, 4097, 10});
       }},
      {"vis too high",
       [](SkinFixture& f) {
         f.SetRect(60, Rect{0, 0, 10, 4097});
       }},
      {"vis overflowing",
       [](SkinFixture& f) {
         // The width would be 4294967295, which does not fit in a 32-bit int. Subtracting in that
         // type would overflow, so the size has to be judged without relying on it.
         f.SetInts(60, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
       }},
      {"a package of two entries", [](SkinFixture& f) { f.SetEntryCount(2); }},
      // Pictures the player could not show count as missing.
      {"skin picture not a BMP",
       [](SkinFixture& f) {
         f.entries[0] = {'B', 'M', 1, 2, 3};
       }},
      {"skin picture cut inside its pixels", [](SkinFixture& f) { f.Truncate(0, 200); }},
      {"mask not a BMP",
       [](SkinFixture& f) {
         f.entries[2] = {'B', 'M', 1, 2, 3};
       }},
      {"mask with a gap in a bit-field mask",
       [](SkinFixture& f) {
         // 0xF0F0 has four clear bits between its set ones, so the green bits do not form one run.
         f.entries[2] = BmpVariants::BitFields(f.mask, 32, {0x00FF0000, 0x0000F0F0, 0xFF, 0});
       }},
      {"button picture of width 0", [](SkinFixture& f) { f.entries[4][0] = f.entries[4][1] = 0; }},
      {"button picture of height 0", [](SkinFixture& f) { f.entries[7][2] = f.entries[7][3] = 0; }},
      {"button picture wider than any picture",
       [](SkinFixture& f) {
         std::vector<uint8_t>& record = f.entries[8];
         // 0x4001 is 16385, and a row of that width is padded to 16388 bytes. The resize below
         // adds a full row, so the record is long enough and has to be refused for its width.
         record[0] = 0x01;  // 16385 x 1
         record[1] = 0x40;
         record[2] = 1;
         record[3] = 0;
         record.resize(record.size() + 16388, 0);
       }},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that one case's damage does not carry over into the next.
    // The package file and the CSkin are reused.
    SkinFixture f;
    c.spoil(f);
    Write(f, "Spoilt");
    skin_.Select("Spoilt");
    std::string why;
    EXPECT_FALSE(skin_.Load(&why)) << c.what;
    // The reason names the entry.
    EXPECT_NE(why.find("entry "), std::string::npos) << c.what << ": " << why;
  }
  SkinFixture largest;
  // 4091 - (-5) = 4096, the largest side allowed. Negative corners are accepted and kept as they
  // are.
  largest.SetRect(60, Rect{-5, -5, 4091, 4091});
  EXPECT_TRUE(LoadNamed(largest, "Largest"));
  EXPECT_EQ(skin_.visWidth, 4096);
  EXPECT_EQ(skin_.visRect.load(), (Rect{-5, -5, 4091, 4091}));
}

// Dialog colours are handed over once a package has been opened, even if the load then fails, and
// are left alone when there was nothing to open. The marker pair stands for colours that no load
// would produce, so a change can be seen.
TEST_F(CSkinTest, DialogColoursFollowEveryOpenedPackage) {
  const DialogColours marker{0x00123456, 0x00654321};
  SetDialogColours(marker);
  skin_.Select("Nowhere");
  EXPECT_FALSE(skin_.Load());
  EXPECT_EQ(GetDialogColours().background, marker.background);  // nothing opened

  std::ofstream(skinsDir_ + "/Junk.kvs") << "not a pack";
  skin_.Select("Junk");
  skin_.Load();

  SkinFixture failing;
  failing.Omit(60);  // fails after the button files, before the colours
  // Set again so that what the junk file did to the colours has no part in the next check.
  SetDialogColours(marker);
  EXPECT_FALSE(LoadNamed(failing, "Failing"));
  // This CSkin has not yet loaded a colour entry, so its own pair is still 0 and that pair
  // replaces the marker.
  EXPECT_EQ(GetDialogColours().background, 0u);  // the model's colours, handed over anyway
  EXPECT_EQ(GetDialogColours().text, 0u);
}

TEST_F(CSkinTest, AMaskThatDoesNotDecodeFailsTheLoadAndLeavesNoWorkingFile) {
  ASSERT_TRUE(LoadNamed(SkinFixture(), "Good"));
  // Holds the mask itself, so the check further down compares pointers: a failed load must leave
  // the same object in place, not an equal copy.
  const std::shared_ptr<const Surface> good = skin_.visMask.load();
  ASSERT_NE(good, nullptr);
  SkinFixture f;
  f.entries[2] = {'B', 'M', 1, 2, 3};
  Write(f, "NoMask");
  skin_.Select("NoMask");
  std::string why;
  EXPECT_FALSE(skin_.Load(&why));
  EXPECT_NE(why.find("entry 2 (visualization mask): BMP: 5 bytes are too short"), std::string::npos)
      << why;
  EXPECT_EQ(skin_.visMask.load(), good);  // the step failed: the mask it had stays
  EXPECT_FALSE(fs::exists(Working("vismask.bmp")));
}

// A mask in any BMP variant an image editor writes gives the same mask as
// its 24-bit file.
TEST_F(CSkinTest, MasksInEveryBmpVariantLoad) {
  const SkinFixture plain;
  // The mask's colours (black and pure green) survive every reduction.
  PalettedPicture indexed;
  indexed.width = plain.mask.width();
  indexed.height = plain.mask.height();
  // Index 1 is green and index 0 black, so the picture needs only two colours and fits the 4-bit
  // variants as well as the 8-bit ones.
  indexed.palette = {0x00000000, SkinFixture::kPureGreen};
  for (int y = 0; y < indexed.height; ++y)
    for (int x = 0; x < indexed.width; ++x)
      indexed.indices.push_back(plain.mask.PixelFromTop(x, y) == SkinFixture::kPureGreen ? 1 : 0);
  // Makes sure the indexed picture equals the mask before it is encoded; otherwise a mismatch
  // below could come from this test's own conversion.
  ASSERT_TRUE(SamePixels(BmpVariants::Colours(indexed), plain.mask, "mask"));
  const struct {
    const char* name;
    std::vector<uint8_t> mask;
  } cases[] = {
      {"RLE8", BmpVariants::Rle(indexed, 8)},
      {"RLE4", BmpVariants::Rle(indexed, 4)},
      {"16-bit 5-5-5", BmpVariants::Rgb16(plain.mask)},
      {"16-bit bit fields 5-6-5", BmpVariants::BitFields(plain.mask, 16, BmpVariants::k565)},
      {"32-bit bit fields", BmpVariants::BitFields(plain.mask, 32, {0xFF, 0xFF00, 0xFF0000, 0})},
      {"OS/2 core header", BmpVariants::Core(indexed, 4)},
      {"OS/2 core header 24-bit", BmpVariants::Core24(plain.mask)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinFixture f;
    f.entries[2] = c.mask;
    Write(f, "Variant");
    // The package is rewritten under the same name for each case, so it is selected and loaded
    // afresh.
    skin_.Select("Variant");
    std::string why;
    ASSERT_TRUE(skin_.Load(&why)) << why;
    const std::shared_ptr<const Surface> mask = skin_.visMask.load();
    ASSERT_NE(mask, nullptr);
    ExpectSamePixels(*mask, plain.mask, std::string("mask-") + c.name);
    EXPECT_FALSE(fs::exists(Working("vismask.bmp")));
  }
}

// Opening a FIFO for reading normally waits until something opens it for writing. Nothing does so
// here, so code that simply opened the path would hang the test instead of failing it. Both Select
// and FindAny have to pass over the name.
TEST_F(CSkinTest, AFifoNamedAsAPackageIsPassedOverAtOnce) {
  ASSERT_EQ(mkfifo((skinsDir_ + "/Pipe.kvs").c_str(), 0600), 0);
  skin_.Select("Pipe");
  EXPECT_EQ(skin_.GetName(), "Marzet");
  EXPECT_FALSE(skin_.Load());
  EXPECT_FALSE(skin_.FindAny(false));
}

// A plain file already has the name Current, so the folder cannot be created. The width still at
// its default shows that the load stopped before it reached the visualization rectangle.
TEST_F(CSkinTest, AWorkingFolderThatCannotBeMadeFailsAtTheMask) {
  std::ofstream(skinsDir_ + "/Current") << "a file where the folder should be";
  EXPECT_FALSE(LoadNamed(SkinFixture(), "Amber"));
  EXPECT_EQ(skin_.visWidth, 255);
}

TEST_F(CSkinTest, PathsLongerThanTheBufferAreRefused) {
  // A skins folder so long that the working files would not fit.
  // 245 characters: the package path fits, "/Current/PAUSEU.bmp" does not.
  const size_t remaining = 245 - skinsDir_.size() - 2;
  // The 2 taken off above pays for the two slashes, and the two name parts add up to remaining
  // even when it is odd. The sum needs a temporary folder path shorter than 243 characters.
  const std::string deep = skinsDir_ + "/" + std::string(remaining / 2, 'd') + "/" +
                           std::string(remaining - remaining / 2, 'e');
  // With "/A.kvs" the package path has 251 characters, below the limit of 260; with
  // "/Current/PAUSEU.bmp" a working path would have 264.
  ASSERT_EQ(deep.size(), 245u);
  fs::create_directories(deep);
  ASSERT_FALSE(SkinFixture().WriteTo(deep, "A").empty());
  CSkin skin;
  skin.skinsDir = deep;
  skin.Select("A");
  EXPECT_EQ(skin.GetName(), "A");
  EXPECT_FALSE(skin.Load());
  // The load is refused before it creates the working folder.
  EXPECT_FALSE(fs::exists(deep + "/Current"));

  // A package path of 260 characters or more is not opened.
  const std::string name(CSkin::kMaxPath - skinsDir_.size() - 5, 'n');
  // Folder, slash, name and ".kvs" add up to exactly kMaxPath. The file does exist, so the refusal
  // below comes from the length alone.
  ASSERT_FALSE(SkinFixture().WriteTo(skinsDir_, name).empty());
  skin_.Select(name);
  EXPECT_EQ(skin_.GetName(), "Marzet");
  EXPECT_FALSE(skin_.Load());
  // One character less gives kMaxPath - 1, the longest path that is accepted.
  const std::string fits = name.substr(1);
  ASSERT_FALSE(SkinFixture().WriteTo(skinsDir_, fits).empty());
  skin_.Select(fits);
  EXPECT_EQ(skin_.GetPackagePath().size(), CSkin::kMaxPath - 1);
  EXPECT_TRUE(skin_.Load());
}

// Adds access to the remembered skin name in the settings, which FindAny(true) writes and
// FindAny(false) leaves alone.
class FindAnyTest : public CSkinTest {
 protected:
  // A value that is absent and one reset by ForgetSkin both read as "(none)", so tests need not
  // tell them apart.
  std::string StoredSkin() {
    CReg reg;
    reg.subKey = PlayerSettings::kSettingsKey;
    return reg.ReadString(PlayerSettings::kSkinValue, "(none)");
  }
  // Called before a search so that a name stored earlier cannot pass for the result of this one.
  // The 6 is the length of "(none)" without its terminating zero.
  void ForgetSkin() {
    CReg reg;
    reg.subKey = PlayerSettings::kSettingsKey;
    reg.WriteString(PlayerSettings::kSkinValue, "(none)", 6);
  }
};

TEST_F(FindAnyTest, TakesTheFirstPackageThatLoadsInNameOrder) {
  SkinFixture broken;
  broken.Omit(60);
  SkinFixture good;
  // Created out of name order, with things around that are not packages.
  Write(good, "c");
  Write(good, "b");
  Write(broken, "a");
  // A folder with a package's extension and a junk file both sort before the real packages. The
  // search has to get past them, and past "a", which lacks its visualization rectangle, to reach
  // "b".
  fs::create_directory(skinsDir_ + "/0.kvs");
  std::ofstream(skinsDir_ + "/1.kvs") << "junk";
  std::ofstream(skinsDir_ + "/readme.txt") << "hello";
  ForgetSkin();
  ASSERT_TRUE(skin_.FindAny(false));
  EXPECT_EQ(skin_.GetName(), "b");
  // The skin is loaded, but its name is not remembered, because the argument was false.
  EXPECT_EQ(StoredSkin(), "(none)");
  ASSERT_TRUE(skin_.FindAny(true));
  EXPECT_EQ(skin_.GetName(), "b");
  EXPECT_EQ(StoredSkin(), "b");
  EXPECT_EQ(skin_.pack, nullptr);
}

TEST_F(FindAnyTest, MatchesTheExtensionInAnyCaseInByteOrder) {
  SkinFixture broken;
  broken.Omit(60);
  Write(broken, "Alpha");  // "Alpha.kvs" sorts first and fails
  // WriteTo produces a lower-case ".kvs", so the packages are renamed to get the other spellings.
  const std::string good = SkinFixture().WriteTo(skinsDir_, "tmp");
  fs::rename(good, skinsDir_ + "/zeta.KVS");
  ASSERT_FALSE(SkinFixture().WriteTo(skinsDir_, "tmp").empty());
  fs::rename(skinsDir_ + "/tmp.kvs", skinsDir_ + "/Beta.Kvs");
  ASSERT_FALSE(SkinFixture().WriteTo(skinsDir_, "tmp").empty());
  fs::rename(skinsDir_ + "/tmp.kvs", skinsDir_ + "/Aardvark.kvs.bak");
  ForgetSkin();
  // Byte order: "Aardvark.kvs.bak" (not a package), "Alpha.kvs", "Beta.Kvs", "zeta.KVS".
  ASSERT_TRUE(skin_.FindAny(true));
  // Alpha is tried first and fails. Upper-case letters come before lower-case ones in byte order,
  // so Beta is reached before zeta.
  EXPECT_EQ(skin_.GetName(), "Beta");
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/Beta.Kvs");
  EXPECT_EQ(StoredSkin(), "Beta");
  // The remembered name selects the same package again.
  skin_.Select("zeta");
  EXPECT_EQ(skin_.GetName(), "zeta");
  // The path keeps the extension as it is spelled on disk, not a ".kvs" put together from the
  // name.
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/zeta.KVS");
  EXPECT_TRUE(skin_.Load());
  // A name matches its own stem only, in its own case.
  skin_.Select("BETA");
  // Case is ignored in the extension but not in the stem: "BETA" does not find "Beta.Kvs", so the
  // fallback name and a path with the plain extension result.
  EXPECT_EQ(skin_.GetName(), "Marzet");
  EXPECT_EQ(skin_.GetPackagePath(), skinsDir_ + "/BETA.kvs");
}

// The file is "my.skin.kvs": cutting at the first dot would remember "my", which would not find
// the package again.
TEST_F(FindAnyTest, NameIsTheFileNameUpToItsLastDot) {
  Write(SkinFixture(), "my.skin");
  ASSERT_TRUE(skin_.FindAny(true));
  EXPECT_EQ(skin_.GetName(), "my.skin");
  EXPECT_EQ(StoredSkin(), "my.skin");
}

// Covers a folder without packages, one in which all packages fail, and one that does not exist. A
// search that fails must not store a name.
TEST_F(FindAnyTest, FailsWhenNothingLoads) {
  EXPECT_FALSE(skin_.FindAny(true));  // empty folder
  SkinFixture broken;
  broken.Omit(0);
  Write(broken, "a");
  Write(broken, "b");
  ForgetSkin();
  EXPECT_FALSE(skin_.FindAny(true));
  EXPECT_EQ(StoredSkin(), "(none)");
  skin_.skinsDir = skinsDir_ + "/missing";
  EXPECT_FALSE(skin_.FindAny(true));
}

// The folders as start-up lays them out: the user's skins, the installed
// ones (never written to) and the working folder in the cache.
class SkinFoldersTest : public FindAnyTest {
 protected:
  // The base SetUp comes first, because it sets skinsDir to the single test folder and this one
  // replaces that. The order of skinsFolders is the order of the search, user's folder first. The
  // working folder is not created here; loading has to do that.
  void SetUp() override {
    FindAnyTest::SetUp();
    fs::create_directories(users_);
    fs::create_directories(installed_);
    skin_.skinsDir = installed_;
    skin_.skinsFolders = {users_, installed_};
    skin_.workingSkinsDir = working_;
  }
  // Sorted because a directory iterator gives no fixed order. It descends into subfolders, so a
  // working folder unpacked in the wrong place would show up in the list.
  static std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The width serves as a label: after a load, visWidth tells which of several packages with the
  // same name was read.
  static SkinFixture Tagged(int visWidth) {
    SkinFixture skin;
    skin.SetRect(SkinFixture::kVisRect, Rect{0, 0, visWidth, 12});
    return skin;
  }
  std::string users_ = temp_ / "data/Skins";
  std::string installed_ = temp_ / "program/Skins";
  std::string working_ = temp_ / "cache/Skins";
};

TEST_F(SkinFoldersTest, TheUsersSkinHidesAnInstalledOneOfTheSameName) {
  ASSERT_FALSE(Tagged(20).WriteTo(installed_, "Marzet").empty());
  ASSERT_FALSE(Tagged(30).WriteTo(installed_, "Amber").empty());
  ASSERT_FALSE(Tagged(40).WriteTo(users_, "Amber").empty());
  skin_.Select("Amber");
  EXPECT_EQ(skin_.GetPackagePath(), users_ + "/Amber.kvs");
  ASSERT_TRUE(skin_.Load());
  // 40 marks the user's package; 30 would mean that the installed one had been read.
  EXPECT_EQ(skin_.visWidth, 40);
  skin_.Select("Marzet");
  EXPECT_EQ(skin_.GetPackagePath(), installed_ + "/Marzet.kvs");
  ASSERT_TRUE(skin_.Load());
  EXPECT_EQ(skin_.visWidth, 20);
  // Unpacked into the working folder; the skins folders stay as they were.
  EXPECT_TRUE(fs::exists(working_ + "/Current/skin.bmp"));
  EXPECT_EQ(Listing(installed_), (std::vector<std::string>{"Amber.kvs", "Marzet.kvs"}));
  EXPECT_EQ(Listing(users_), std::vector<std::string>{"Amber.kvs"});
}

TEST_F(SkinFoldersTest, ANameNoFolderHoldsIsAPackageInTheWorkingFolder) {
  ASSERT_FALSE(Tagged(20).WriteTo(installed_, "Marzet").empty());
  skin_.Select("VuruZize");
  EXPECT_EQ(skin_.GetName(), "Marzet");
  // The path for an unknown name lies in the working folder, so a package written there after
  // Select does not touch the user's or the installed skins.
  EXPECT_EQ(skin_.GetPackagePath(), working_ + "/VuruZize.kvs");
  EXPECT_EQ(skin_.GetBasePath(), working_ + "/Marzet");
}

// The installed "A" comes first by name but is not reached, because the user's folder is searched
// to its end first. The installed "B" would load, yet the broken one of the same name stands in
// for it.
TEST_F(SkinFoldersTest, FindAnySearchesTheUsersFolderFirstAndEachNameOnce) {
  SkinFixture broken = Tagged(50);
  broken.Omit(SkinFixture::kVisRect);
  // The user's "B" is broken and hides the installed "B": "C" is next.
  ASSERT_FALSE(broken.WriteTo(users_, "B").empty());
  ASSERT_FALSE(Tagged(60).WriteTo(users_, "C").empty());
  ASSERT_FALSE(Tagged(10).WriteTo(installed_, "A").empty());
  ASSERT_FALSE(Tagged(20).WriteTo(installed_, "B").empty());
  ForgetSkin();
  ASSERT_TRUE(skin_.FindAny(true));
  EXPECT_EQ(skin_.GetName(), "C");
  EXPECT_EQ(skin_.visWidth, 60);
  EXPECT_EQ(StoredSkin(), "C");
  // Without the user's skins, the installed ones in name order.
  fs::remove_all(users_);
  // The user's folder is still in the list but no longer exists; the search goes on to the next
  // one.
  ASSERT_TRUE(skin_.FindAny(false));
  EXPECT_EQ(skin_.GetName(), "A");
}

// One thread selects and loads two skins in turn while another reads the fields the way a drawing
// thread would, and also stores a clip region.
TEST_F(CSkinTest, FeedbackThreadReadsWhileSkinsLoad) {
  SkinFixture wide;
  wide.SetRect(SkinFixture::kVisRect, Rect{0, 0, 40, 30});
  Write(SkinFixture(), "A");
  Write(wide, "B");
  ASSERT_TRUE(LoadNamed(SkinFixture(), "A"));
  const std::shared_ptr<const Surface> held = skin_.visMask.load();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread feedback([&] {
    while (!stop.load()) {
      const int w = skin_.visWidth;
      const int h = skin_.visHeight;
      // Width and height are read one after the other, so a load may come between them. A mixed
      // pair such as 16 x 30 is therefore accepted, but a number from neither skin is not.
      EXPECT_TRUE((w == 16 || w == 40) && (h == 12 || h == 30)) << w << "x" << h;
      const SkinColour c = skin_.barColour;
      // Both skins have the same bar colour, and at the corner 0, 0 the result does not depend on
      // the size, so one value holds whichever skin is being loaded.
      EXPECT_EQ(EvalSkinColour(c, 0, 0, w, h), 0x000080FFu);
      // The local pointer keeps the mask alive while it is used, even if a load replaces it in the
      // meantime.
      if (auto mask = skin_.visMask.load()) {
        EXPECT_EQ(mask->width(), 16);
      }
      skin_.visClipRegion.store(std::make_shared<const Region>(Rect{0, 0, w, h}));
      ++reads;
    }
  });
  for (int i = 0; i < 6; ++i) {
    skin_.Select(i % 2 ? "A" : "B");
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program.
    EXPECT_TRUE(skin_.Load());
  }
  while (reads.load() < 10) std::this_thread::yield();
  // Set after the wait above, so the thread has made at least ten rounds before it is told to
  // stop. The join has to come before the locals it refers to go away.
  stop = true;
  feedback.join();
  // A mask held across loads is the old one, alive and unchanged.
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->width(), 16);
  // The last load is "A" again, with the same picture but a new object. Because held keeps the old
  // mask alive, its address cannot have been reused and comparing pointers is meaningful.
  EXPECT_NE(skin_.visMask.load(), held);
}

}  // namespace
