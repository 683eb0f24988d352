// The main window and its skinned buttons, headless: built from a real skin
// package, driven through the layer's injected input, checked by pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/BmpFile.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/PixelScale.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/CAudioPlayer.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/CPlayerButton.h"
#include "player/skin/RegionFromBitmap.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own skins folder with a copy of Marzet, while theApp and the window system
// are shared by the whole run, so SetUp and TearDown must reset what a test touches. Modeless
// tests call Open. Tests that run DoModal call LoadSkin and build their own dialog, which leaves
// dlg_ null.
class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BundleDir().empty());
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", skins_.path() + "/Marzet.kvs");
    theApp.programDir = BundleDir() + "/";
    theApp.skin.skinsDir = skins_.path();
    // A value other than 0, so that the skin change test can tell a kept choice from a reset one:
    // it expects 1 after both changes.
    theApp.lastVisual = 1;
    theApp.mixLoaded = theApp.volumeLive = theApp.songEnded = false;
    theApp.playList.ClearList();
  }
  // The modal tests leave the address of a dialog on their own stack in theApp.mainDlg and in the
  // window system. That dialog is already gone here, so both pointers are cleared even when dlg_
  // is null.
  void TearDown() override {
    if (dlg_) dlg_->Destroy();
    dlg_.reset();
    theApp.mainDlg = nullptr;
    WindowSystem::Get().SetMainWindow(nullptr);
  }

  // Loads the named skin (from Marzet or a fixture) and keeps a copy of the
  // composed picture the window will consume.
  void LoadSkin(const std::string& name) {
    // Must run before the window is created or ApplySkin is called: the window empties the working
    // folder as it takes the pictures, so the copies to compare with have to be read first. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    theApp.skin.Select(name);
    ASSERT_TRUE(theApp.skin.Load());
    Result<Surface> picture =
        ReadBmpFile(theApp.skin.WorkingFolder() + "/" + CSkin::kSkinPictureFile);
    ASSERT_TRUE(picture);
    skinPicture_ = picture.take();
    Result<Surface> normal = ReadBmpFile(theApp.skin.WorkingFolder() + "/OPENU.bmp");
    Result<Surface> hover = ReadBmpFile(theApp.skin.WorkingFolder() + "/OPENF.bmp");
    Result<Surface> pressed = ReadBmpFile(theApp.skin.WorkingFolder() + "/OPEND.bmp");
    ASSERT_TRUE(normal && hover && pressed);
    openNormal_ = normal.take();
    openHover_ = hover.take();
    openPressed_ = pressed.take();
  }

  // Returns a reference, so it can use EXPECT but not ASSERT, which needs a void function. The
  // window is made active at the end because buttons take the hover picture only in an active
  // window.
  CDtPlayerDlg& Open(const std::string& skin = "Marzet") {
    LoadSkin(skin);
    dlg_ = std::make_unique<CDtPlayerDlg>();
    theApp.mainDlg = dlg_.get();
    WindowSystem::Get().SetMainWindow(dlg_.get());
    EXPECT_TRUE(dlg_->CreateModeless());
    WindowSystem::Get().SetActiveWindow(dlg_.get());
    return *dlg_;
  }

  // A point of the skin picture that no control covers and that is not a hole.
  Point BackgroundPoint(CDtPlayerDlg& d) {
    // Tries every third pixel, row by row, and returns the first hit in client coordinates.
    // WindowFromPoint must give the dialog itself, which rules out points over child controls; the
    // web link is an area of the dialog and not a window, so it needs its own test. The picture
    // must be the one now shown, that is, from the latest LoadSkin.
    for (int y = 0; y < skinPicture_.height(); y += 3)
      for (int x = 0; x < skinPicture_.width(); x += 3) {
        if ((skinPicture_.RowFromTop(y)[x] & 0xFFFFFF) == kSkinTransparentKey) continue;
        const Point s = d.ClientToScreen({x, y});
        if (Window::WindowFromPoint(s) == &d && !d.webLinkRect.Contains(x, y)) return {x, y};
      }
    ADD_FAILURE() << "no free background point";
    return {};
  }

  // Cuts the button's rectangle out of a snapshot of the whole window, so the result is what the
  // window composes there and not the button's own bitmap. The name must match exactly, capitals
  // included.
  Surface ButtonPicture(CDtPlayerDlg& d, const char* name) {
    CPlayerButton* b = d.FindButton(name);
    const Surface& shot = d.Snapshot();
    const Rect r = b->rect();
    Surface out = Surface::Create(r.Width(), r.Height(), RowOrder::TopDown).take();
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x)
        out.RowFromTop(y)[x] = shot.RowFromTop(r.top + y)[r.left + x];
    return out;
  }

  // Every pixel a factor x factor block: what the screen must show.
  static Surface Enlarged(const Surface& s, int factor) {
    // Integer division maps a block back to its source pixel: at factor 2, output columns 6 and 7
    // both read source column 3.
    Surface out = Surface::Create(s.width() * factor, s.height() * factor).take();
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        out.RowFromTop(y)[x] = s.PixelFromTop(x / factor, y / factor);
    return out;
  }

  // Crops a skin bitmap to the button's size, so that it can be compared with ButtonPicture. The
  // size asked for must not exceed the bitmap, as the rows are read without a check.
  static Surface TopLeft(const Surface& s, int w, int h) {
    Surface out = Surface::Create(w, h, RowOrder::TopDown).take();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.RowFromTop(y)[x] = s.RowFromTop(y)[x];
    return out;
  }

  TempFolder skins_{"skins"};
  std::unique_ptr<CDtPlayerDlg> dlg_;
  // Replaced by each LoadSkin; after a skin change they describe the new skin only.
  Surface skinPicture_, openNormal_, openHover_, openPressed_;
};

TEST_F(MainWindowTest, TakesSizeShapeAndFaceFromTheSkin) {
  CDtPlayerDlg& d = Open();
  EXPECT_EQ(d.width(), skinPicture_.width());
  EXPECT_EQ(d.height(), skinPicture_.height());
  EXPECT_EQ(theApp.skin.windowWidth, skinPicture_.width());
  ASSERT_NE(d.region(), nullptr);
  int holes = 0;
  for (int y = 0; y < skinPicture_.height(); ++y)
    for (int x = 0; x < skinPicture_.width(); ++x) {
      // The mask drops the top byte, so only the colour decides whether a pixel is a hole. The
      // window's region must agree with that at every pixel, in both directions.
      const bool key = (skinPicture_.RowFromTop(y)[x] & 0xFFFFFF) == kSkinTransparentKey;
      holes += key;
      ASSERT_EQ(d.region()->Contains(x, y), !key) << x << "," << y;
    }
  // Without at least one hole the loop above would also pass for a region that is a plain
  // rectangle.
  EXPECT_GT(holes, 0) << "Marzet has rounded corners";
  const Point bg = BackgroundPoint(d);
  EXPECT_TRUE(PixelIs(d, bg.x, bg.y, skinPicture_.RowFromTop(bg.y)[bg.x] & 0xFFFFFF, "face"));
  // The working files are consumed: the picture and all forty button pictures.
  EXPECT_TRUE(fs::is_empty(theApp.skin.WorkingFolder()));
}

TEST_F(MainWindowTest, StartsOnTopWithTransportDisabledAndVolumeHidden) {
  CDtPlayerDlg& d = Open();
  EXPECT_TRUE(d.topmost());
  EXPECT_TRUE(d.alwaysOnTop);
  EXPECT_EQ(d.text(), "Vadid Lumora Tuneboxer ");
  for (const char* name : {"PLAY", "PAUSE", "STOP"}) EXPECT_FALSE(d.FindButton(name)->enabled());
  for (const char* name : {"OPEN", "EXIT", "MIN", "OPT", "EQ", "VIS", "MUTE"})
    EXPECT_TRUE(d.FindButton(name)->enabled()) << name;
  EXPECT_FALSE(d.volSlider.visible());
  EXPECT_TRUE(d.posSlider.visible());
  EXPECT_EQ(d.posSlider.rangeMax(), 400);
  EXPECT_EQ(d.volSlider.rangeMax(), 100);
  EXPECT_EQ(d.visWnd.id(), CDtPlayerDlg::kIdVisWindow);
  EXPECT_EQ(d.visWnd.rect(), theApp.skin.visRect.load());
  EXPECT_EQ(theApp.skin.visWidth, theApp.skin.visRect.load().Width());
  ASSERT_NE(d.player, nullptr);
  EXPECT_EQ(d.FindButton("PLAY")->text(), "&x");
  EXPECT_EQ(d.FindButton("PAUSE")->text(), "&c");
  EXPECT_EQ(d.FindButton("STOP")->text(), "&v");
  EXPECT_EQ(d.FindButton("PLAY")->id(), 1033);
  EXPECT_EQ(d.FindButton("OPT")->id(), 1866);
  // The lookup is case-sensitive and answers null for an unknown name.
  EXPECT_EQ(d.FindButton("play"), nullptr);
}

TEST_F(MainWindowTest, ButtonsShowTheirPicturesForEachState) {
  CDtPlayerDlg& d = Open();
  CPlayerButton& open = *d.FindButton("OPEN");
  const int w = open.width(), h = open.height();
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openNormal_, w, h), "normal",
                   kComparePixelColour);
  MoveTo(open, {w / 2, h / 2});
  EXPECT_TRUE(open.hover);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openHover_, w, h), "hover",
                   kComparePixelColour);
  // Only the press is sent, so the button is still held down when the picture is taken.
  Input().InjectMouseButton(open.ClientToScreen({w / 2, h / 2}), true);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openPressed_, w, h), "pressed",
                   kComparePixelColour);
  // Dragged off and released outside: no click, the normal picture again.
  const Point bg = BackgroundPoint(d);
  MoveTo(d, bg);
  Release(d, bg);
  EXPECT_FALSE(open.hover);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openNormal_, w, h), "released outside",
                   kComparePixelColour);
  // Latched: the pressed picture whatever the pointer does.
  open.Latch();
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openPressed_, w, h), "latched",
                   kComparePixelColour);
  MoveTo(open, {1, 1});
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openPressed_, w, h), "latched hover",
                   kComparePixelColour);
  // The pointer is still over the button after unlatching, so it has to move away before the
  // normal picture can be expected; otherwise the hover picture would be due.
  open.Unlatch();
  MoveTo(d, bg);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openNormal_, w, h), "unlatched",
                   kComparePixelColour);
}

// Where Tab puts the focus shows only once the keyboard moves it: the hover
// picture with a dotted outline inside the cap (pixels inverted on the inset
// rectangle, its corners left alone). A mouse press hides it again.
TEST_F(MainWindowTest, KeyboardFocusShowsOnAButtonOnlyAfterTab) {
  CDtPlayerDlg& d = Open();
  CPlayerButton& open = *d.FindButton("OPEN");
  const int w = open.width(), h = open.height();
  const Surface normal = TopLeft(openNormal_, w, h), hover = TopLeft(openHover_, w, h);
  // The cue setting belongs to the window system and not to this dialog, so the test sets its own
  // starting state. Focus given by SetFocus alone must then leave the picture normal.
  WindowSystem::Get().ShowFocusCues(false);
  open.SetFocus();
  ExpectSamePixels(ButtonPicture(d, "OPEN"), normal, "focused by the program", kComparePixelColour);
  // Round the tab stops until OPEN has the focus again.
  for (int i = 0; i < 30 && (i == 0 || Window::GetFocus() != &open); ++i) PressKey(::Key::Tab);
  // The loop above always sends at least one Tab, since OPEN already has the focus when it starts.
  // Its limit of 30 makes a broken tab order fail here and not hang the run.
  ASSERT_EQ(Window::GetFocus(), &open);
  const Surface cued = ButtonPicture(d, "OPEN");
  const int in = CPlayerButton::kFocusInset, corner = CPlayerButton::kFocusCorner;
  int dots = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t got = cued.RowFromTop(y)[x] & kComparePixelColour;
      const uint32_t lit = hover.RowFromTop(y)[x] & kComparePixelColour;
      // Pixels equal to the hover picture are passed over; each one that differs has to belong to
      // the outline and be an exact inversion.
      if (got == lit) continue;
      const bool edge = x == in || x == w - 1 - in || y == in || y == h - 1 - in;
      // The edge test alone would also accept the outline's lines prolonged to the button's
      // border, for instance y == in with x < in. This keeps them within the inset rectangle.
      const bool inside = x >= in && x < w - in && y >= in && y < h - in;
      const bool cornerCut =
          (x < in + corner || x >= w - in - corner) && (y < in + corner || y >= h - in - corner);
      ASSERT_TRUE(edge && inside && !cornerCut) << "changed at " << x << "," << y;
      ASSERT_EQ(got, ~lit & kComparePixelColour) << "not inverted at " << x << "," << y;
      ++dots;
    }
  // The rectangle's perimeter is a little under 2(w + h), and dotting it changes roughly half of
  // that. A bar of (w + h) / 2 leaves room for the inset and the cut corners: a 40 by 20 button
  // needs more than 30 dots.
  EXPECT_GT(dots, (w + h) / 2) << "no outline";
  // The loop compared with the hover picture only. This shows that the hover picture really
  // differs from the normal one at the centre, so the lit cap can be seen.
  EXPECT_NE((cued.RowFromTop(h / 2)[w / 2] ^ normal.RowFromTop(h / 2)[w / 2]) & kComparePixelColour,
            0u)
      << "the cap is not lit";
  // A press on the background: the cue goes, the focus stays.
  const Point bg = BackgroundPoint(d);
  MoveTo(d, bg);
  Press(d, bg);
  Release(d, bg);
  EXPECT_EQ(Window::GetFocus(), &open);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), normal, "after a mouse press", kComparePixelColour);
}

TEST_F(MainWindowTest, HoverNeedsAnActiveWindowAndNoForeignDrag) {
  CDtPlayerDlg& d = Open();
  CPlayerButton& open = *d.FindButton("OPEN");
  const Point bg = BackgroundPoint(d);
  WindowSystem::Get().SetActiveWindow(nullptr);  // another program is active
  MoveTo(open, {2, 2});
  EXPECT_FALSE(open.hover);
  // The pointer leaves the button before the window becomes active again, so the second half
  // starts with the button unlit and the pointer elsewhere.
  MoveTo(d, bg);
  WindowSystem::Get().SetActiveWindow(&d);
  // A press on the background that passes over the button does not light it.
  MoveTo(d, bg);
  Input().InjectMouseButton(d.ClientToScreen(bg), true);
  MoveTo(open, {2, 2});
  EXPECT_FALSE(open.hover);
  Release(open, {2, 2});
}

TEST_F(MainWindowTest, DragsByTheBackgroundButNotByAControl) {
  CDtPlayerDlg& d = Open();
  const Rect before = d.rect();
  const Point bg = BackgroundPoint(d);
  Press(d, bg);
  Input().InjectMouseMove(d.ClientToScreen({bg.x + 30, bg.y + 20}));
  // The window has already followed the pointer by (30, 20), so the same client point now lies
  // under the pointer's new place. If the point was at screen x 105 when pressed, it is at 135
  // now, and the release adds no further movement.
  Input().InjectMouseButton(d.ClientToScreen({bg.x, bg.y}), false);
  EXPECT_EQ(d.rect().left, before.left + 30);
  EXPECT_EQ(d.rect().top, before.top + 20);
  const Rect moved = d.rect();
  CPlayerButton& open = *d.FindButton("OPEN");
  Press(open, {2, 2});
  Input().InjectMouseMove(open.ClientToScreen({40, 40}));
  Release(open, {40, 40});
  EXPECT_EQ(d.rect(), moved);
}

// The screen's factor for one test; 1 again after it.
class ScopedScale {
 public:
  // The factor is global to the window system, so this has to be constructed before the window is
  // created. The destructor puts 1 back even when an ASSERT leaves the test early; copying is
  // barred because a second destructor would reset the factor too soon.
  explicit ScopedScale(int factor) { WindowSystem::Get().SetScale(factor); }
  ~ScopedScale() { WindowSystem::Get().SetScale(1); }
  ScopedScale(const ScopedScale&) = delete;
  ScopedScale& operator=(const ScopedScale&) = delete;
};

// The middle of a control as the screen shows it, in the main window's
// pixels on the screen.
Point ShownCentre(const Window& control, int factor) {
  const Rect r = control.rect();
  // Takes the last pixel of the centre's block, the one that tells rounding down from rounding to
  // nearest. With left 10, width 20 and factor 2 the centre is 20 and the result 41; 41 / 2 must
  // come back as 20, not 21.
  return Point{(r.left + r.Width() / 2) * factor + factor - 1,
               (r.top + r.Height() / 2) * factor + factor - 1};
}

TEST_F(MainWindowTest, AtTwoTimesTheScreenShowsBlocksAndTheButtonsTakeItsClicks) {
  ScopedScale twice(2);
  CDtPlayerDlg& d = Open();
  ASSERT_NE(d.native(), nullptr);
  // The dialog goes on counting in skin pixels; only the native window and its shape are doubled.
  // Layout and hit testing in the dialog therefore don't depend on the factor.
  EXPECT_EQ(d.width(), skinPicture_.width());
  EXPECT_EQ(d.native()->Size(), (Point{2 * skinPicture_.width(), 2 * skinPicture_.height()}));
  ASSERT_NE(d.region(), nullptr);
  EXPECT_EQ(d.NativeShape(), PixelScale::ScaleRegion(*d.region(), 2));
  auto expectShown = [&](const std::string& name) {
    // (A snapshot paints without presenting: paint and present again.)
    d.Invalidate();
    WindowSystem::Get().PaintAll();
    ExpectSamePixels(d.native()->PresentedFrame(), Enlarged(d.Snapshot(), 2), name,
                     kComparePixelColour);
  };
  expectShown("face");
  // Hover and press from the screen's side light OPEN with its own pictures.
  CPlayerButton& open = *d.FindButton("OPEN");
  const int w = open.width(), h = open.height();
  WindowSystem::Get().InjectNativeMouseMove(d, ShownCentre(open, 2));
  EXPECT_TRUE(open.hover);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openHover_, w, h), "hover",
                   kComparePixelColour);
  expectShown("hover");
  WindowSystem::Get().InjectNativeMouseButton(d, ShownCentre(open, 2), true);
  ExpectSamePixels(ButtonPicture(d, "OPEN"), TopLeft(openPressed_, w, h), "pressed",
                   kComparePixelColour);
  expectShown("pressed");
  // Released over the background: no click.
  const Point bg = BackgroundPoint(d);
  WindowSystem::Get().InjectNativeMouseMove(d, Point{bg.x * 2, bg.y * 2});
  WindowSystem::Get().InjectNativeMouseButton(d, Point{bg.x * 2, bg.y * 2}, false);
  EXPECT_FALSE(open.hover);
  // MUTE clicked where the screen shows it.
  CPlayerButton& mute = *d.FindButton("MUTE");
  // One click as two events, the press and then the release, both at the same native point.
  for (bool down : {true, false})
    WindowSystem::Get().InjectNativeMouseButton(d, ShownCentre(mute, 2), down);
  EXPECT_TRUE(d.muted());
  // Ctrl+D: back to the skin's own size, the face unchanged.
  KeyEvent key;
  key.key = ::Key::Character;
  key.ch = 'd';
  key.ctrl = true;
  WindowSystem::Get().InjectKey(key, true);
  WindowSystem::Get().InjectKey(key, false);
  EXPECT_EQ(d.scale(), 1);
  EXPECT_EQ(d.native()->Size(), (Point{skinPicture_.width(), skinPicture_.height()}));
  WindowSystem::Get().PaintAll();
  // At factor 1 the presented frame has the snapshot's own size, so the two are compared without
  // Enlarged.
  ExpectSamePixels(d.native()->PresentedFrame(), d.Snapshot(), "toggled", kComparePixelColour);
}

TEST_F(MainWindowTest, AtTwoTimesExitClickedOnTheScreenEndsTheWindow) {
  ScopedScale twice(2);
  LoadSkin("Marzet");
  CDtPlayerDlg d;
  theApp.mainDlg = &d;
  WindowSystem::Get().SetMainWindow(&d);
  // DoModal does not return until the window ends, so the click has to be set up beforehand. The
  // button is looked up inside the step because it exists only while the window does.
  Steps click{[&] {
    const Point at = ShownCentre(*d.FindButton("EXIT"), 2);
    WindowSystem::Get().InjectNativeMouseMove(d, at);
    WindowSystem::Get().InjectNativeMouseButton(d, at, true);
    WindowSystem::Get().InjectNativeMouseButton(d, at, false);
  }};
  EXPECT_EQ(d.DoModal(), 0);
  EXPECT_EQ(d.player, nullptr);
}

TEST_F(MainWindowTest, ClickReportsTheNameBeforeTheReleaseProcessing) {
  CDtPlayerDlg& d = Open();
  CPlayerButton& mute = *d.FindButton("MUTE");
  d.volSlider.SetPos(30);
  // Set by hand because no song plays here: the volume slider comes back after unmuting only while
  // the output is live.
  theApp.volumeLive = true;
  WindowSystem::Get().InjectClick(mute, {2, 2});
  EXPECT_TRUE(d.muted());
  EXPECT_TRUE(mute.latched);
  EXPECT_FALSE(d.volSlider.visible());
  // The saved value is the slider's position and not the level: the slider is loud at 0 and quiet
  // at 100, so position 30 means level 70.
  EXPECT_EQ(d.savedVolume(), 30);
  WindowSystem::Get().InjectClick(mute, {2, 2});
  EXPECT_FALSE(d.muted());
  EXPECT_FALSE(mute.latched);
  EXPECT_TRUE(d.volSlider.visible());
  EXPECT_EQ(d.volSlider.pos(), 30);
  WindowSystem::Get().InjectClick(*d.FindButton("MIN"), {2, 2});
  EXPECT_TRUE(d.minimized());
}

TEST_F(MainWindowTest, ApplySkinTwiceRebuildsSlidersAndMovesButtons) {
  CDtPlayerDlg& d = Open();
  SkinFixture small;
  ASSERT_FALSE(small.WriteTo(skins_.path(), "Small").empty());
  for (int round = 0; round < 2; ++round) {
    const char* name = round == 0 ? "Small" : "Marzet";
    LoadSkin(name);
    // The sliders are built anew with each skin, so a handle kept from before ApplySkin no longer
    // names the slider. The buttons are only moved, and buttons[i] stays paired with
    // buttonRects[i].
    const WindowHandle oldPos = d.posSlider.handle();
    d.ApplySkin();
    EXPECT_EQ(d.width(), skinPicture_.width()) << name;
    EXPECT_EQ(d.height(), skinPicture_.height()) << name;
    EXPECT_NE(d.posSlider.handle(), oldPos) << name;
    EXPECT_EQ(d.posSlider.rect(), theApp.skin.posSliderRect) << name;
    EXPECT_EQ(d.volSlider.rect(), theApp.skin.volSliderRect) << name;
    for (int i = 0; i < kSkinButtonCount; ++i)
      EXPECT_EQ(d.buttons[i]->rect(), theApp.skin.buttonRects[i]) << name << " " << i;
    const Point screen = WindowSystem::Get().ScreenSize();
    EXPECT_GE(d.rect().left, 0);
    EXPECT_LE(d.rect().right, screen.x);
    EXPECT_TRUE(d.visible());
    // Still the value from SetUp: without a mix, a skin change keeps the chosen visualization.
    EXPECT_EQ(theApp.lastVisual, 1);
  }
}

TEST_F(MainWindowTest, ExitEndsTheWindowAndStopsThePlayer) {
  LoadSkin("Marzet");
  CDtPlayerDlg d;
  theApp.mainDlg = &d;
  WindowSystem::Get().SetMainWindow(&d);
  Steps click{[&] { WindowSystem::Get().InjectClick(*d.FindButton("EXIT"), {2, 2}); }};
  EXPECT_EQ(d.DoModal(), 0);
  EXPECT_EQ(d.player, nullptr);
  // The buttons go when the window ends, so a pointer obtained from FindButton must not be used
  // after DoModal.
  EXPECT_TRUE(d.buttons.empty());
}

TEST_F(MainWindowTest, QuitMessageEndsTheWindow) {
  LoadSkin("Marzet");
  CDtPlayerDlg d;
  theApp.mainDlg = &d;
  WindowSystem::Get().SetMainWindow(&d);
  // Posted and not sent, so the message waits in the queue until the modal loop takes it. It ends
  // the window with the same result, 0, as a click on EXIT.
  Steps quit{[&] { d.Post(CDtPlayerDlg::kMsgQuit); }};
  EXPECT_EQ(d.DoModal(), 0);
}

}  // namespace
