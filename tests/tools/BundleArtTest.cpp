// What the build drew and packed into the bundle: the default skin, the demo
// mix and the player's pictures, read back through the player's own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/AtomicFile.h"
#include "platform/BmpFile.h"
#include "player/mix/CStampSeq.h"
#include "player/mix/PackFile.h"
#include "player/skin/CBackgroundImage.h"
#include "player/skin/CSkin.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolFixtures.h"
#include "tools/authoring/CueScript.h"
#include "tools/authoring/MixLayout.h"
#include "tools/mixpack/WmaEncoder.h"

namespace fs = std::filesystem;

namespace {

// The folder comes from the environment; when the variable is unset the result is empty and each
// test skips itself instead of failing.
std::string Bundle() {
  const char* dir = std::getenv("TUNEBOX_BUNDLE_DIR");
  return dir ? dir : "";
}

// Copies entry i into a vector, while EntryBuffer owns what PackReadEntry returned until this
// function ends. A null result becomes an empty vector, which the slot loops below read as an
// unused slot.
std::vector<uint8_t> Entry(PackFile* pack, int i) {
  uint32_t size = 0;
  EntryBuffer buf(static_cast<uint8_t*>(PackReadEntry(pack, i, &size)));
  return buf ? std::vector<uint8_t>(buf.get(), buf.get() + size) : std::vector<uint8_t>{};
}

// Checks shared by both skins; call it after Load has succeeded, since it reads pictures from the
// skin's working folder. An ASSERT failing in here leaves only this helper, and the calling test
// carries on.
void ExpectFinishedSkin(CSkin& skin) {
  EXPECT_EQ(skin.visWidth.load(), MixLayout::kPictureWidth);
  EXPECT_EQ(skin.visHeight.load(), MixLayout::kPictureHeight);
  EXPECT_FALSE(skin.webLinkRect.Empty());
  EXPECT_FALSE(skin.volSliderRect.Empty());
  EXPECT_FALSE(skin.posSliderRect.Empty());
  Result<Surface> face = ReadBmpFile(skin.WorkingFolder() + "/skin.bmp");
  ASSERT_TRUE(face.ok()) << face.error();
  // A shaped face: pure green outside in the corners, the face inside.
  EXPECT_EQ(face->PixelFromTop(0, 0) & 0xFFFFFF, 0x00FF00u);
  // Masking with 0xFFFFFF drops the top byte, so only the colour is compared.
  EXPECT_EQ(face->PixelFromTop(face->width() - 1, face->height() - 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_NE(face->PixelFromTop(face->width() / 2, face->height() / 2) & 0xFFFFFF, 0x00FF00u);
  // The mask is shaped too: green corners, an open middle.
  std::shared_ptr<const Surface> mask = skin.visMask.load();
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->PixelFromTop(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_NE(mask->PixelFromTop(mask->width() / 2, mask->height() / 2) & 0xFFFFFF, 0x00FF00u);
  // Every button's four pictures differ from each other.
  const char* suffixes[4] = {"U", "F", "D", "X"};
  for (int k = 0; k < 10; ++k) {
    // Equal pictures collapse into one element, so four elements at the end mean that no two
    // states match; if two were alike the size would be 3.
    std::set<std::vector<uint32_t>> looks;
    for (const char* s : suffixes) {
      Result<Surface> b = ReadBmpFile(skin.WorkingFolder() + "/" + buttonNames[k] + s + ".bmp");
      ASSERT_TRUE(b.ok()) << buttonNames[k] << s;
      EXPECT_EQ(b->width(), skin.buttonRects[k].Width()) << buttonNames[k];
      // The pixels are put in a fixed row order before they are copied into the set, so the
      // comparison does not depend on how each file stores its rows.
      Surface top = b->WithRowOrder(RowOrder::TopDown);
      looks.insert(std::vector<uint32_t>(top.data(), top.data() + top.pixelCount()));
    }
    EXPECT_EQ(looks.size(), 4u) << buttonNames[k] << " states look distinct";
  }
}

// Loads a copy from a temporary skins folder, so the lookup by name goes there and not to the
// bundle. The folder is set before Select and Load.
TEST(BundleArt, MarzetLoadsAsTheDefaultSkin) {
  if (Bundle().empty()) GTEST_SKIP() << "TUNEBOX_BUNDLE_DIR not set";
  TempFolder tmp;
  fs::create_directories(tmp / "Skins");
  fs::copy_file(Bundle() + "/Skins/Marzet.kvs", tmp / "Skins/Marzet.kvs");
  CSkin skin;
  skin.skinsDir = tmp / "Skins";
  skin.Select("Marzet");
  ASSERT_TRUE(skin.Load());
  ExpectFinishedSkin(skin);
  // The visualization colours use the ramps.
  EXPECT_LT(skin.barColour.load().red, 0);
}

// Goes through the pack in stages: song, skin, cues, stamps, pictures. The cue stage collects the
// stamp numbers that the stamp stage then looks up, so it has to come first.
TEST(BundleArt, DemoMixHasEverythingANewUserSees) {
  if (Bundle().empty()) GTEST_SKIP() << "TUNEBOX_BUNDLE_DIR not set";
  PackPtr pack(PackOpen((Bundle() + "/Mixes/demo.kvm").c_str()));
  ASSERT_TRUE(pack);
  ASSERT_EQ(pack->entryCount, MixLayout::kEntryCount);

  Result<SongInfo> song = WmaEncoder::ProbeBytes(Entry(pack.get(), MixLayout::kSongEntry));
  ASSERT_TRUE(song.ok()) << song.error();
  EXPECT_TRUE(song->isWma());
  EXPECT_GE(song->seconds(), 30.0);
  EXPECT_LE(song->seconds(), 60.0);

  // Its own skin, different from Marzet.
  TempFolder tmp;
  fs::create_directories(tmp / "Skins");
  std::string why;
  // The skin entry is itself a whole skin file: written out unchanged, it loads by name just as
  // the default skin does.
  ASSERT_TRUE(ReportTo(&why, AtomicFile::WriteWhole(tmp / "Skins/VuruZize.kvs",
                                                    Entry(pack.get(), MixLayout::kSkinEntry))));
  CSkin skin;
  skin.skinsDir = tmp / "Skins";
  skin.Select("VuruZize");
  ASSERT_TRUE(skin.Load());
  ExpectFinishedSkin(skin);
  EXPECT_NE(ToolFixtures::ReadBytes(tmp / "Skins/VuruZize.kvs"),
            ToolFixtures::ReadBytes(Bundle() + "/Skins/Marzet.kvs"));

  const std::vector<uint8_t> table = Entry(pack.get(), MixLayout::kCueEntry);
  const std::vector<CueRecord> cues = CueScript::Decode(table.data(), table.size());
  std::set<std::string> used;
  std::set<int> stampsUsed;
  for (const CueRecord& c : cues) {
    // Cuts the description before its first digit, so one beginning "stamp 3" is kept as "stamp "
    // with its space. Without a digit, as in "picture hide", find_first_of gives npos and the
    // whole text stays.
    used.insert(
        CueScript::Describe(c).substr(0, CueScript::Describe(c).find_first_of("0123456789")));
    if (c.kind == CueScript::kStamp) stampsUsed.insert(c.a);
  }
  for (const char* kind : {"stamp ", "colour ", "picture show ", "picture hide", "pulse on",
                           "pulse off", "cycle on ", "cycle off"})
    EXPECT_TRUE(used.count(kind)) << kind;

  // Counts filled slots only, and doubles as the stamp number a cue must name: with slots 0 and 2
  // filled, the second sequence is looked up as stamp 1.
  int sequences = 0;
  for (int i = 0; i < MixLayout::kStampSlots; ++i) {
    const std::vector<uint8_t> bytes = Entry(pack.get(), MixLayout::kFirstStampEntry + i);
    if (bytes.empty()) continue;
    CStampSeq seq;
    ASSERT_TRUE(seq.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_GE(seq.frameCount(), 8);
    // Counts partly transparent pixels over all frames: an alpha of 0x80 counts, while 0x00 and
    // 0xFF do not. One such pixel is enough to pass.
    int soft = 0;
    for (const auto& image : seq.images)
      for (uint32_t px : image->pixels) soft += (px >> 24) > 0 && (px >> 24) < 255;
    EXPECT_GT(soft, 0) << "stamp " << i << " has soft edges";
    EXPECT_TRUE(stampsUsed.count(sequences)) << "stamp " << sequences << " is placed by a cue";
    ++sequences;
  }
  EXPECT_GE(sequences, 6);
  int pictures = 0;
  // Empty slots are allowed here too, but each filled one must load and have exactly the
  // visualization's size.
  for (int i = 0; i < MixLayout::kPictureSlots; ++i) {
    const std::vector<uint8_t> bmp = Entry(pack.get(), MixLayout::kFirstPictureEntry + i);
    if (bmp.empty()) continue;
    CBackgroundImage image;
    ASSERT_TRUE(image.LoadBmp(bmp.data(), bmp.size()));
    EXPECT_EQ(image.width(), MixLayout::kPictureWidth);
    EXPECT_EQ(image.height(), MixLayout::kPictureHeight);
    ++pictures;
  }
  EXPECT_GE(pictures, 3);
}

TEST(BundleArt, PlayerPicturesHaveTheirSizes) {
  if (Bundle().empty()) GTEST_SKIP() << "TUNEBOX_BUNDLE_DIR not set";
  struct Pic {
    std::string name;
    int w, h;
  };
  // One picture plus four kinds in four states, so 17 files are checked.
  std::vector<Pic> pics = {{"226", 526, 268}};
  for (const char* s : {"U", "D", "F", "X"}) {
    pics.push_back({std::string("EXIT") + s, 34, 33});
    pics.push_back({std::string("RESET") + s, 34, 33});
    pics.push_back({std::string("WEBYES") + s, 23, 22});
    pics.push_back({std::string("WEBNO") + s, 23, 22});
  }
  for (const Pic& p : pics) {
    const std::vector<uint8_t> bytes =
        ToolFixtures::ReadBytes(Bundle() + "/res/" + p.name + ".bmp");
    Result<Surface> s = ReadBmp(bytes.data(), bytes.size());
    ASSERT_TRUE(s.ok()) << p.name;
    EXPECT_EQ(s->width(), p.w) << p.name;
    EXPECT_EQ(s->height(), p.h) << p.name;
    // Byte 28 of a BMP file is the low byte of its bits per pixel; 8 bits index 256 colours. The
    // ASSERT on ReadBmp comes first, so the header is known to be there.
    EXPECT_EQ(bytes[28], 8) << p.name << " has 256 colours";
  }
  Result<Surface> icon = ReadBmpFile(Bundle() + "/res/icon.bmp");
  ASSERT_TRUE(icon.ok());
  EXPECT_EQ(icon->width(), 64);
}

}  // namespace
