/*
 * Saves small test pictures as PNG files in a temporary folder and checks the pixels, the error
 * texts and the names left behind. One test loads each saved picture again and compares it with
 * its source; the other makes saves fail beside a good file and checks that the bytes of that file
 * stay the same. ReportTo turns the result of a save into a condition and puts the reason for a
 * failure into a string, and Listing gives the folder's names as a set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/image/ImageFile.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// What SavePng writes, Load reads back pixel for pixel, through either way of
// writing; a picture saved opaque comes back with every pixel opaque.
TEST(ImageFile, SavedPngsReadBackExactly) {
  const TempFolder tmp("imagefile");
  const Surface stamp = ToolFixtures::StampFrame(0, 1);  // soft edges: many opacities
  struct Case {
    const char* what;
    bool opaque;
    AtomicFile::Durability durability;
  };
  const Case cases[] = {
      {"with opacity, synced", false, AtomicFile::Durability::kSynced},
      {"opaque, rename only", true, AtomicFile::Durability::kRenameOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases write to the same name, so the second save has to replace the file of the first.
    const std::string path = tmp / "stamp.png";
    std::string error;
    ASSERT_TRUE(ReportTo(&error, ImageFile::SavePng(stamp, path, c.opaque, c.durability))) << error;
    Result<Surface> back = ImageFile::Load(path);
    ASSERT_TRUE(back) << back.error();
    Surface want = stamp;
    if (c.opaque) {
      // Raises the opacity byte to 255 and leaves the colour bits alone: 0x40102030 becomes
      // 0xFF102030.
      for (size_t i = 0; i < want.pixelCount(); ++i) want.data()[i] |= 0xFF000000u;
    }
    ExpectSamePixels(back.value(), want, c.opaque ? "opaque" : "alpha");
    // Comparing the whole folder also catches a temporary left beside the picture.
    EXPECT_EQ(Listing(tmp.path()), (std::set<std::string>{"stamp.png"}));
  }
}

TEST(ImageFile, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  const TempFolder tmp("imagefile");
  const std::string path = tmp / "face.png";
  std::string error;
  ASSERT_TRUE(ReportTo(&error, ImageFile::SavePng(ToolFixtures::SkinPicture(), path, true)))
      << error;
  const std::vector<uint8_t> before = ToolFixtures::ReadBytes(path);

  EXPECT_FALSE(ReportTo(&error, ImageFile::SavePng(Surface(), path, true)));
  EXPECT_NE(error.find("empty picture"), std::string::npos) << error;
  EXPECT_FALSE(ReportTo(
      &error, ImageFile::SavePng(ToolFixtures::MaskPicture(), tmp / "absent/face.png", true)));
  EXPECT_NE(error.find("absent/face.png"), std::string::npos) << error;
  // A folder in the way: refused before anything is written.
  fs::create_directories(tmp / "taken/inside");
  EXPECT_FALSE(
      ReportTo(&error, ImageFile::SavePng(ToolFixtures::MaskPicture(), tmp / "taken", true)));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  // The three refused saves lie behind this point, so harm done by any of them to the first
  // picture shows here.
  EXPECT_EQ(ToolFixtures::ReadBytes(path), before);
  EXPECT_EQ(Listing(tmp.path()), (std::set<std::string>{"face.png", "taken"}));
}

}  // namespace
