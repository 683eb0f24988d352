/*
 * Tests the alert dialog by running it modally: each test hands its actions to Steps, calls
 * DoModal, and the step works on the open dialog and closes it with a key or a click, which
 * decides the return value. Pictures on screen are compared pixel by pixel with BMP files the test
 * reads from the bundle itself, with the transparent parts of the buttons filled from the picture
 * beneath them. The fixture points the global theApp.programDir at the bundle and clears it
 * afterwards, so a test may change it for its own run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/BmpFile.h"
#include "platform/window/PictureControl.h"
#include "player/shell/CAlertDlg.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/skin/RegionFromBitmap.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/PictureCheck.h"

namespace {

// Reads a picture straight from the bundle, independently of the dialog. A failed read fails the
// test but still returns an empty surface, so the caller goes on.
Surface Resource(const std::string& name) {
  Result<Surface> read = ReadBmpFile(BundleDir() + "/res/" + name + ".bmp");
  EXPECT_TRUE(read) << name << ": " << (read ? "" : read.error());
  return read ? read.take() : Surface();
}

// The part of the window's picture under a child window.
Surface PictureOf(Window& dialog, const Window& child) {
  const Surface& all = dialog.Snapshot();
  const Rect r = child.rect();
  Surface out = Surface::Create(r.Width(), r.Height()).take();
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x)
      out.RowFromTop(y)[x] = all.PixelFromTop(r.left + x, r.top + y);
  return out;
}

class CAlertDlgTest : public ShellTest {
 protected:
  CAlertDlgTest() { theApp.programDir = BundleDir() + "/"; }
  ~CAlertDlgTest() override { theApp.programDir.clear(); }
};

TEST_F(CAlertDlgTest, AcceptDeclineAndTheKeys) {
  struct Case {
    const char* name;
    std::function<void(CAlertDlg&)> act;
    int result;
  };
  const std::vector<Case> cases = {
      {"accept",
       [](CAlertDlg& d) {
         Input().InjectClick(d.accept, Point{5, 5});
       },
       kIdOk},
      {"decline",
       [](CAlertDlg& d) {
         Input().InjectClick(d.decline, Point{5, 5});
       },
       kIdCancel},
      {"Esc declines", [](CAlertDlg&) { PressKey(Key::Escape); }, kIdCancel},
      {"Enter accepts, as the dialog's OK", [](CAlertDlg&) { PressKey(Key::Enter); }, kIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlertDlg d;
    Steps steps({[&] { c.act(d); }});
    EXPECT_EQ(d.DoModal(), c.result);
    // Checks that the action really ran, so that a dialog returning the expected id by itself does
    // not pass.
    EXPECT_TRUE(steps.done());
  }
}

TEST_F(CAlertDlgTest, TemplateFocusAndButtonsSizedToTheirPictures) {
  CAlertDlg d;
  Steps steps({[&] {
    EXPECT_EQ(d.width(), 364 * 6 / 4);
    EXPECT_EQ(d.height(), 178 * 13 / 8);
    EXPECT_EQ(Window::GetFocus(), &d.picture) << "the focus rests on the picture";
    EXPECT_EQ(d.picture.id(), 1070);
    EXPECT_EQ(d.picture.rect(), Dialog::UnitsToPixels(4, 4, 355, 170));
    EXPECT_EQ(d.picture.picture().width(), 526);
    EXPECT_EQ(d.picture.picture().height(), 268);
    EXPECT_EQ(d.accept.text(), "WEBYES");
    EXPECT_EQ(d.decline.text(), "WEBNO");
    // The corner comes from the template: 272 * 6 / 4 = 408 and 132 * 13 / 8 = 214, rounded down.
    // The size 23 x 22 comes from the picture; the template's own 20 x 20 units would give 30 x
    // 32.
    EXPECT_EQ(d.accept.rect(), (Rect{408, 214, 408 + 23, 214 + 22}));
    EXPECT_EQ(d.decline.rect(), (Rect{450, 214, 450 + 23, 214 + 22}));
    PressKey(Key::Escape);
  }});
  d.DoModal();
}

// A round button's picture as the dialog shows it: where the picture holds
// the key colour, the warning picture under the button shows through.
Surface OverWarning(const Surface& button, const Surface& warning, const CAlertDlg& d,
                    const Window& b) {
  Surface out = button;
  // Turns the button's place in the dialog into a place in the warning picture, which starts kEdge
  // pixels inside its control.
  const int dx = b.rect().left - d.picture.rect().left - PictureControl::kEdge;
  const int dy = b.rect().top - d.picture.rect().top - PictureControl::kEdge;
  // The top byte is masked off, so only the colour decides whether a pixel is the key.
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if ((out.RowFromTop(y)[x] & 0x00FFFFFFu) == kSkinTransparentKey)
        out.RowFromTop(y)[x] = warning.PixelFromTop(dx + x, dy + y);
  return out;
}

TEST_F(CAlertDlgTest, ButtonsShowTheirNormalAndPressedPictures) {
  CAlertDlg d;
  Steps steps({[&] {
    const Surface warning = Resource("226");
    auto shown = [&](const char* name, const Window& b) {
      return OverWarning(Resource(name), warning, d, b);
    };
    ExpectSamePixels(PictureOf(d, d.accept), shown("WEBYESU", d.accept), "accept-up",
                     kComparePixelColour);
    ExpectSamePixels(PictureOf(d, d.decline), shown("WEBNOU", d.decline), "decline-up",
                     kComparePixelColour);
    // Holds the button down without releasing it, so the pressed picture can be seen while the
    // dialog stays open.
    Press(d.decline, Point{5, 5});
    ExpectSamePixels(PictureOf(d, d.decline), shown("WEBNOD", d.decline), "decline-down",
                     kComparePixelColour);
    // Leaving the button before the release is no click.
    MoveTo(d, Point{20, 20});
    Release(d, Point{20, 20});
    ExpectSamePixels(PictureOf(d, d.decline), shown("WEBNOU", d.decline), "decline-up-again",
                     kComparePixelColour);
    PressKey(Key::Escape);
  }});
  EXPECT_EQ(d.DoModal(), kIdCancel);
}

TEST_F(CAlertDlgTest, TheWarningPictureSitsInsideItsSunkenEdge) {
  CAlertDlg d;
  Steps steps({[&] {
    const Surface warning = Resource("226");
    const Rect r = d.picture.rect();
    // A corner of the picture well away from the buttons, just inside the edge.
    Surface got = Surface::Create(100, 60).take();
    Surface want = Surface::Create(100, 60).take();
    const Surface& all = d.Snapshot();
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 100; ++x) {
        // The picture starts 2 pixels in from the control's corner, behind the sunken edge, so its
        // pixel 0,0 is read at left + 2, top + 2.
        got.RowFromTop(y)[x] = all.PixelFromTop(r.left + 2 + x, r.top + 2 + y);
        want.RowFromTop(y)[x] = warning.PixelFromTop(x, y);
      }
    }
    ExpectSamePixels(got, want, "warning-corner");
    PressKey(Key::Escape);
  }});
  d.DoModal();
}

TEST_F(CAlertDlgTest, MissingPicturesLeaveAnEmptyButWorkingDialog) {
  // Points the program at a scratch folder without the pictures; the fixture's destructor clears
  // the setting afterwards.
  theApp.programDir = scratch_.path() + "/";
  CAlertDlg d;
  Steps steps({[&] {
    EXPECT_TRUE(d.picture.picture().empty());
    EXPECT_FALSE(d.accept.HasBitmap(BitmapButton::kNormal));
    // The template's size stays when there is no picture to size to.
    EXPECT_EQ(d.accept.rect(), Dialog::UnitsToPixels(272, 132, 20, 20));
    Input().InjectClick(d.accept, Point{5, 5});
  }});
  EXPECT_EQ(d.DoModal(), kIdOk);
}

}  // namespace
