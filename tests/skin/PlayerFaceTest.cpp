/*
 * Checks the painted player face against a picture worked out separately, pixel by pixel, from the
 * fixture's own pictures. SetUp writes the fixture's skin into a temporary folder, then selects
 * and loads it, which puts the working pictures into Current. TakeWorkingFiles turns those into a
 * face and empties the folder, so a second take needs another Load first. The painting tests
 * compare what the face paints with Expected for the same looks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/skin/PlayerFace.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOutside = 0x00123456;
// Offsets into a button's group of four fixture pictures. Expected casts a ButtonLook straight to
// such an offset, so the enum's values have to follow the same order.
constexpr int kNormal = 0, kDisabled = 3;

class PlayerFaceTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can rely on a loaded
  // skin.
  void SetUp() override {
    skin_.skinsDir = temp_.path();
    ASSERT_FALSE(fixture_.WriteTo(temp_.path(), "Face").empty());
    skin_.Select("Face");
    ASSERT_TRUE(skin_.Load());
  }
  std::string Working(const std::string& file) const { return temp_ / ("Current/" + file); }

  // The face worked out from the fixture's own pictures: the skin picture with
  // its near-green pixels black, each button's picture for its look over it in
  // button order, clipped to the normal picture's size, and pure green (of
  // the skin picture) outside.
  Surface Expected(const PlayerFace::Looks& looks) const {
    const Surface& picture = fixture_.picture;
    Surface s = Surface::Create(picture.width(), picture.height()).take();
    for (int y = 0; y < s.height(); ++y) {
      for (int x = 0; x < s.width(); ++x) {
        const uint32_t p = picture.PixelFromTop(x, y) & 0xFFFFFF;
        s.RowFromTop(y)[x] = p == SkinFixture::kNearGreen ? 0 : p;
      }
    }
    for (int k = 0; k < SkinFixture::kButtonCount; ++k) {
      const int look = static_cast<int>(looks[static_cast<size_t>(k)]);
      // Four pictures a button, in look order: button 2 in look 3 is picture 4 * 2 + 3 = 11.
      const PalettedPicture& shown = fixture_.buttons[static_cast<size_t>(4 * k + look)];
      const PalettedPicture& normal = fixture_.buttons[static_cast<size_t>(4 * k + kNormal)];
      const Rect& r = fixture_.buttonRects[static_cast<size_t>(k)];
      // The smaller size bounds the copy, so a taller disabled picture loses its extra rows and a
      // smaller one is not read past its edge.
      for (int y = 0; y < std::min(normal.height, shown.height); ++y) {
        for (int x = 0; x < std::min(normal.width, shown.width); ++x) {
          const int fx = r.left + x, fy = r.top + y;
          if (fx < s.width() && fy < s.height())
            s.RowFromTop(fy)[fx] = shown.ColourAt(x, y) & 0xFFFFFF;
        }
      }
    }
    // Has to come after the buttons, or a button lying on pure green would paint over the outside
    // colour. It reads the skin picture because the buttons have already changed s.
    for (int y = 0; y < s.height(); ++y) {
      for (int x = 0; x < s.width(); ++x) {
        if ((picture.PixelFromTop(x, y) & 0xFFFFFF) == SkinFixture::kPureGreen)
          s.RowFromTop(y)[x] = kOutside;
      }
    }
    return s;
  }

  // Declared first, so the folder object is destroyed after the skin that works in it.
  TempFolder temp_{"face"};
  SkinFixture fixture_;
  CSkin skin_;
};

TEST_F(PlayerFaceTest, PlayingLooksDisableOpenOptAndVisOnly) {
  const PlayerFace::Looks looks = PlayerFace::MixPlaying();
  for (size_t k = 0; k < buttonNames.size(); ++k) {
    const std::string name = buttonNames[k];
    const bool off = name == "OPEN" || name == "OPT" || name == "VIS";
    EXPECT_EQ(looks[k], off ? PlayerFace::ButtonLook::kDisabled : PlayerFace::ButtonLook::kNormal)
        << name;
  }
}

TEST_F(PlayerFaceTest, PaintsSkinButtonsAndOutlineAsTheWindowShowsThem) {
  // The fixture's buttons overlap their neighbours, their disabled pictures
  // are taller than the normal ones, and the first lies partly on pure green:
  // order, size and outline all show.
  Result<PlayerFace> face = PlayerFace::TakeWorkingFiles(skin_);
  ASSERT_TRUE(face) << face.error();
  EXPECT_EQ(face->width(), fixture_.picture.width());
  EXPECT_EQ(face->height(), fixture_.picture.height());
  struct Case {
    const char* name;
    PlayerFace::Looks looks;
  };
  PlayerFace::Looks allDisabled;
  allDisabled.fill(PlayerFace::ButtonLook::kDisabled);
  PlayerFace::Looks mixed = PlayerFace::MixPlaying();
  // Pressed and hover occur in neither of the other two cases.
  mixed[7] = PlayerFace::ButtonLook::kPressed;
  mixed[9] = PlayerFace::ButtonLook::kHover;
  for (const Case& c : {Case{"playing", PlayerFace::MixPlaying()}, Case{"disabled", allDisabled},
                        Case{"mixed", mixed}}) {
    // One face paints all the cases in turn, so anything a Paint left behind for the next would
    // show too.
    ExpectSamePixels(face->Paint(c.looks, kOutside), Expected(c.looks), c.name);
  }
  EXPECT_EQ(face->ButtonPlace(2), (Rect{9, 2, 9 + 7, 2 + 3}));
  EXPECT_FALSE(face->outline().Contains(0, 0));
  EXPECT_TRUE(face->outline().Contains(3, 0));
}

TEST_F(PlayerFaceTest, TakesAndDeletesEveryWorkingFile) {
  ASSERT_TRUE(fs::exists(Working("skin.bmp")));
  ASSERT_TRUE(PlayerFace::TakeWorkingFiles(skin_));
  EXPECT_TRUE(fs::is_empty(temp_ / "Current"));
}

TEST_F(PlayerFaceTest, AMissingPictureFailsByNameAndStillTakesTheOthers) {
  struct Case {
    const char* missing;
    // Whether the take fails without this picture, or the button merely falls back to another
    // look.
    bool fails;
  } cases[] = {{"skin.bmp", true}, {"PLAYU.bmp", true}, {"PLAYX.bmp", false}};
  for (const Case& c : cases) {
    // Puts the working files back, since the take of the previous round emptied the folder.
    ASSERT_TRUE(skin_.Load());
    fs::remove(Working(c.missing));
    Result<PlayerFace> face = PlayerFace::TakeWorkingFiles(skin_);
    EXPECT_EQ(!face, c.fails) << c.missing;
    if (!face) {
      EXPECT_NE(face.error().find(c.missing), std::string::npos) << face.error();
    }
    // Checked for both outcomes: a failed take must leave no files behind either.
    EXPECT_TRUE(fs::is_empty(temp_ / "Current")) << c.missing;
    if (face) {
      // A disabled look without its picture shows the normal one.
      PlayerFace::Looks looks = PlayerFace::MixPlaying();
      looks[3] = PlayerFace::ButtonLook::kDisabled;
      PlayerFace::Looks normal = looks;
      normal[3] = PlayerFace::ButtonLook::kNormal;
      ExpectSamePixels(face->Paint(looks, kOutside), Expected(normal), c.missing);
    }
  }
}

}  // namespace
