/*
 * Follows a skin from a source folder to package bytes and on to the player's skin model. Folders
 * written by the fixtures are loaded and built into a package, which is then either loaded by
 * CSkin and compared with the source values and pixels, or unpacked to a folder and rebuilt to the
 * same bytes. The failing cases remove or damage parts of a good folder and look for the part's
 * name and the reason in the error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "player/skin/CSkin.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/mixpack/SkinSource.h"

namespace fs = std::filesystem;

namespace {

// Writes, loads and packs the fixture skin under tmp. EXPECT is used because an ASSERT needs a
// function returning void; the early return then keeps BuildPackage from running on a failed load,
// and an empty vector tells the caller it failed.
std::vector<uint8_t> BuildFixturePackage(const TempFolder& tmp) {
  ToolFixtures::WriteSkinFolder(tmp / "src");
  Result<SkinSource> skin = SkinSource::LoadFolder(tmp / "src");
  EXPECT_TRUE(skin.ok()) << (skin ? "" : skin.error());
  if (!skin) return {};
  Result<std::vector<uint8_t>> bytes = skin->BuildPackage();
  EXPECT_TRUE(bytes.ok());
  return bytes ? bytes.take() : std::vector<uint8_t>{};
}

TEST(SkinSource, PackageLoadsThroughTheSkinModel) {
  TempFolder tmp;
  const std::vector<uint8_t> package = BuildFixturePackage(tmp);
  ASSERT_FALSE(package.empty());
  const std::string skins = tmp / "Skins";
  fs::create_directories(skins);
  std::string why;
  ASSERT_TRUE(ReportTo(&why, AtomicFile::WriteWhole(skins + "/Fixture.kvs", package))) << why;

  CSkin skin;
  skin.skinsDir = skins;
  // Select takes the file's name without folder or extension, so it has to match the Fixture.kvs
  // written above.
  skin.Select("Fixture");
  ASSERT_TRUE(skin.Load());
  EXPECT_EQ(skin.buttonRects[0].left, 2);
  EXPECT_EQ(skin.buttonRects[9].top, 51);
  EXPECT_EQ(skin.buttonRects[9].right, 60);
  // The model keeps the visualization area as origin and size: the rectangle 20,10 - 60,40 gives
  // width 60 - 20 = 40 and height 40 - 10 = 30.
  EXPECT_EQ(skin.visLeft.load(), 20);
  EXPECT_EQ(skin.visWidth.load(), 40);
  EXPECT_EQ(skin.visHeight.load(), 30);
  EXPECT_EQ(skin.webLinkRect.right, 78);
  EXPECT_EQ(skin.volSliderRect.left, 64);
  EXPECT_EQ(skin.posSliderRect.bottom, 44);
  // The first channel sits in the lowest byte: 200, 210, 220 make 0x00DCD2C8.
  EXPECT_EQ(skin.dialogBkColour, 200u | 210u << 8 | 220u << 16);
  EXPECT_EQ(skin.dialogTextColour, 10u | 20u << 8 | 30u << 16);
  // Negative channels are ramp codes and have to come through unchanged, not clamped to the 0 to
  // 255 range.
  EXPECT_EQ(skin.barColour.load(), (SkinColour{-1, -2, 200}));
  EXPECT_EQ(skin.peakColour.load(), (SkinColour{255, -4, -3}));
  EXPECT_EQ(skin.scopeColour.load(), (SkinColour{1, 2, 3}));
  EXPECT_EQ(skin.smokeTrailColour.load(), (SkinColour{-2, 90, -1}));
  EXPECT_EQ(skin.ghostFade.load(), 6);
  EXPECT_EQ(skin.smokeFade.load(), 10);
  EXPECT_EQ(skin.auroraBeamColour.load(), (SkinColour{-1, 255, -2}));

  std::shared_ptr<const Surface> mask = skin.visMask.load();
  ASSERT_TRUE(mask);
  ExpectSamePixels(*mask, ToolFixtures::MaskPicture(), "mask", kComparePixelColour);
  // The pictures the window and the buttons load are the source's pixels.
  Result<Surface> face = ReadBmpFile(skin.WorkingFolder() + "/skin.bmp");
  ASSERT_TRUE(face.ok()) << face.error();
  ExpectSamePixels(face.value(), ToolFixtures::SkinPicture(), "face", kComparePixelColour);
  const char* suffixes[4] = {"U", "F", "D", "X"};
  for (int k : {0, 4, 9})
    for (int s = 0; s < 4; ++s) {
      const std::string file = skin.WorkingFolder() + "/" + buttonNames[k] + suffixes[s] + ".bmp";
      Result<Surface> b = ReadBmpFile(file);
      ASSERT_TRUE(b.ok()) << file << ": " << b.error();
      ExpectSamePixels(b.value(), ToolFixtures::ButtonPicture(k, s),
                       std::string(buttonNames[k]) + suffixes[s], kComparePixelColour);
    }
}

TEST(SkinSource, ExtractedFolderRebuildsTheSamePackage) {
  TempFolder tmp;
  const std::vector<uint8_t> package = BuildFixturePackage(tmp);
  Result<SkinSource> read = SkinSource::ReadPackage(package, "fixture.kvs");
  ASSERT_TRUE(read.ok()) << read.error();
  const Status written = read->WriteFolder(tmp / "extracted");
  ASSERT_TRUE(written) << written.error();
  Result<SkinSource> again = SkinSource::LoadFolder(tmp / "extracted");
  ASSERT_TRUE(again.ok()) << again.error();
  Result<std::vector<uint8_t>> rebuilt = again->BuildPackage();
  ASSERT_TRUE(rebuilt.ok());
  // Byte equality also fixes the order and encoding of the parts, so packing has to be
  // deterministic.
  EXPECT_EQ(rebuilt.value(), package);
  EXPECT_NE(read->Describe().find("visualization  20,10 - 60,40 (40 x 30)"), std::string::npos)
      << read->Describe();
}

TEST(SkinSource, MissingPartsAreNamed) {
  struct Case {
    std::set<std::string> omit;
    std::vector<std::string> named;
  } cases[] = {
      {{"skin.png"}, {"skin.png"}},
      {{"vismask.png", "buttons/MUTEX.png", "buttons/OPENF.png"},
       {"vismask.png", "buttons/MUTEX.png", "buttons/OPENF.png"}},
      {{"skin.txt"}, {"skin.txt"}},
  };
  // The second case drops three files at once: a single error has to list them all, so loading
  // cannot stop at the first gap.
  for (const Case& c : cases) {
    TempFolder tmp;
    ToolFixtures::WriteSkinFolder(tmp / "src", c.omit);
    Result<SkinSource> skin = SkinSource::LoadFolder(tmp / "src");
    ASSERT_FALSE(skin.ok());
    EXPECT_NE(skin.error().find("missing required parts"), std::string::npos) << skin.error();
    for (const std::string& part : c.named)
      EXPECT_NE(skin.error().find(part), std::string::npos) << skin.error();
  }
}

TEST(SkinSource, RefusesPicturesThatDoNotFitTheManifest) {
  TempFolder tmp;
  ToolFixtures::WriteSkinFolder(tmp / "src");
  ToolFixtures::WritePng(tmp / "src/vismask.png", ToolFixtures::SkinPicture(), false);
  Result<SkinSource> skin = SkinSource::LoadFolder(tmp / "src");
  ASSERT_FALSE(skin.ok());
  EXPECT_NE(skin.error().find("the mask is 80 x 60 but the visualization rectangle is 40 x 30"),
            std::string::npos)
      << skin.error();

  ToolFixtures::WriteSkinFolder(tmp / "src2");
  ToolFixtures::WriteFile(tmp / "src2/buttons/PLAYU.png", "not a picture");
  skin = SkinSource::LoadFolder(tmp / "src2");
  ASSERT_FALSE(skin.ok());
  EXPECT_NE(skin.error().find("PLAYU.png: cannot read the picture"), std::string::npos)
      << skin.error();

  ToolFixtures::WriteSkinFolder(tmp / "src3");
  ToolFixtures::WritePng(tmp / "src3/buttons/PLAYD.png", Surface::Create(12, 8).take(), false);
  skin = SkinSource::LoadFolder(tmp / "src3");
  ASSERT_FALSE(skin.ok());
  EXPECT_NE(
      skin.error().find("PLAYD.png: the picture is 12 x 8 but button PLAY's rectangle is 10 x 8"),
      std::string::npos)
      << skin.error();

  // A header claiming an absurd size is refused before decoding.
  ToolFixtures::WriteSkinFolder(tmp / "src4");
  std::vector<uint8_t> png = ToolFixtures::ReadBytes(tmp / "src4/skin.png");
  ASSERT_GT(png.size(), 24u);
  // A PNG stores its width as four bytes, high byte first, after 8 bytes of signature, 4 of length
  // and 4 of chunk type, hence offset 16: 0x000186A0 is 100000. The height stays 60. The chunk's
  // checksum is left as it was, yet the expected message is about the size, so that check has to
  // come first.
  png[16] = 0x00, png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0;  // width 100000
  ToolFixtures::WriteFile(tmp / "src4/skin.png", std::string(png.begin(), png.end()));
  skin = SkinSource::LoadFolder(tmp / "src4");
  ASSERT_FALSE(skin.ok());
  EXPECT_NE(skin.error().find("skin.png: the picture says it is 100000 x 60"), std::string::npos)
      << skin.error();

  EXPECT_FALSE(SkinSource::ReadPackage({1, 2, 3}, "tiny.kvs").ok());
}

}  // namespace
