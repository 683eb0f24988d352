// The pixel scale: where the factor comes from, the arithmetic of scaled
// outlines, pictures and points, and top-level windows shown at 2x headless
// (the presented frame, input from the screen, Ctrl+D).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/window/BlitWindow.h"
#include "platform/window/Button.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/PixelScale.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/WindowTestSupport.h"

namespace {

// The reference the layer's scaling is held to: every pixel a block.
Surface Enlarged(const Surface& s, int factor) {
  Surface out = Surface::Create(s.width() * factor, s.height() * factor).take();
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.RowFromTop(y)[x] = s.PixelFromTop(x / factor, y / factor);
  return out;
}

// A picture where every pixel differs from its neighbours.
Surface Gradient(int w, int h) {
  Surface s = Surface::Create(w, h).take();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.RowFromTop(y)[x] = static_cast<uint32_t>(x * 7 << 16 | y * 5);
  return s;
}

TEST(PixelScaleTest, DesktopFactorIsGdkScaleElseTheScreensDensity) {
  struct Case {
    const char* gdkScale;
    int dpi;
    int want;
  };
  const Case cases[] = {
      {nullptr, 0, 1},   {nullptr, 96, 1}, {nullptr, 191, 1}, {nullptr, 192, 2},
      {nullptr, 300, 2}, {"", 192, 2},     {"2", 0, 2},       {"1", 300, 1},
      {"3", 96, 3},      {"4", 0, 4},      {"9", 0, 4},       {"0", 200, 2},
      {"-2", 0, 1},      {"2.5", 96, 1},   {"2x", 0, 1},      {"abc", 192, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PixelScale::FromDesktop(c.gdkScale, c.dpi), c.want)
        << (c.gdkScale ? c.gdkScale : "(unset)") << " at " << c.dpi << " dpi";
  EXPECT_EQ(PixelScale::Toggled(1), 2);
  EXPECT_EQ(PixelScale::Toggled(2), 1);
  EXPECT_EQ(PixelScale::Toggled(3), 1);
}

TEST(PixelScaleTest, ScreenPointsRoundTowardsMinusInfinity) {
  struct Case {
    int screen;
    int factor;
    int want;
  };
  const Case cases[] = {{0, 2, 0},   {1, 2, 0}, {5, 2, 2},   {-1, 2, -1}, {-2, 2, -1},
                        {-3, 2, -2}, {8, 3, 2}, {-4, 3, -2}, {7, 1, 7},   {-7, 1, -7}};
  for (const Case& c : cases)
    EXPECT_EQ(PixelScale::Unscale(c.screen, c.factor), c.want) << c.screen << " / " << c.factor;
}

TEST(PixelScaleTest, ScaledOutlineHoldsExactlyTheBlocksOfItsPixels) {
  // An outline with a hole, a notch and two separate parts.
  Region shape = Region::FromRects({Rect{0, 0, 20, 12}, Rect{25, 3, 30, 9}});
  shape.Subtract(Region(Rect{4, 4, 8, 7}));
  shape.Subtract(Region(Rect{0, 0, 2, 2}));
  for (int factor : {1, 2, 3}) {
    const Region scaled = PixelScale::ScaleRegion(shape, factor);
    const Rect b = shape.Bounds();
    EXPECT_EQ(scaled.Bounds(), PixelScale::ScaleRect(b, factor)) << factor;
    for (int y = -2; y < (b.bottom + 1) * factor; ++y)
      for (int x = -2; x < (b.right + 1) * factor; ++x)
        ASSERT_EQ(scaled.Contains(x, y),
                  shape.Contains(PixelScale::Unscale(x, factor), PixelScale::Unscale(y, factor)))
            << x << "," << y << " at " << factor;
    // Canonical: the same pixels built another way compare equal.
    EXPECT_EQ(scaled, Region::FromRects(scaled.Rects())) << factor;
  }
}

TEST(PixelScaleTest, ScalingWritesBlocksAndKeepsInsideTheTarget) {
  const Surface source = Gradient(7, 5);
  struct Case {
    int factor;
    int width;  // of the target; smaller ones cut inside a block
    int height;
  };
  const Case cases[] = {{1, 7, 5}, {2, 14, 10}, {3, 21, 15}, {2, 13, 9}, {3, 10, 4}, {2, 20, 12}};
  constexpr uint32_t kUntouched = 0xDEADBEEFu;
  constexpr int kPad = 3;  // pixels of padding after each target row
  for (const Case& c : cases) {
    const int pitch = c.width + kPad;
    std::vector<uint32_t> target(static_cast<size_t>(pitch) * (c.height + 1), kUntouched);
    PixelScale::ScaleInto(source, c.factor, target.data(), static_cast<size_t>(pitch) * 4, c.width,
                          c.height);
    const Surface want = Enlarged(source, c.factor);
    for (int y = 0; y <= c.height; ++y)
      for (int x = 0; x < pitch; ++x) {
        const bool inside = x < c.width && y < c.height && x < want.width() && y < want.height();
        ASSERT_EQ(target[static_cast<size_t>(y) * pitch + x],
                  inside ? want.PixelFromTop(x, y) : kUntouched)
            << x << "," << y << " at " << c.factor << " into " << c.width << "x" << c.height;
      }
  }
  // Bottom-up pictures scale by their picture rows.
  const Surface bottomUp = source.WithRowOrder(RowOrder::BottomUp);
  Surface got = Surface::Create(14, 10).take();
  PixelScale::ScaleInto(bottomUp, 2, got.data(), 14 * 4, 14, 10);
  ExpectSamePixels(got, Enlarged(source, 2), "bottom-up");
}

// A top-level window with a picture for a face and an outline with a hole.
class FaceWindow : public HostWindow {
 public:
  Surface face;

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.Blit(face, 0, 0);
    return true;
  }
};

// A face with dots on it: changes in as many places as it has dots.
class DottedWindow : public FaceWindow {
 public:
  std::vector<Point> dots;

 protected:
  void OnPaint(Canvas& canvas) override {
    for (const Point& p : dots) canvas.FillRect(Rect{p.x, p.y, p.x + 2, p.y + 1}, 0x00FFFF00u);
  }
};

class ScaledWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 60;
  static constexpr int kHeight = 40;
  static constexpr Rect kHole{0, 0, 6, 5};
  static constexpr int kOk = 101;
  static constexpr int kCancel = 102;

  void SetUp() override {
    ASSERT_EQ(Input().scale(), 1);
    w_.face = Gradient(kWidth, kHeight);
    ASSERT_TRUE(w_.Open(kWidth, kHeight, Point{40, 30}));
    Region shape(Rect{0, 0, kWidth, kHeight});
    shape.Subtract(Region(kHole));
    w_.SetRegion(shape);
    // Two buttons side by side, touching: the screen's pixels between them
    // must go to the right one.
    ASSERT_TRUE(ok_.CreateChild(&w_, kOk, Rect{10, 20, 30, 32}, "OK", kStyleVisible));
    ASSERT_TRUE(cancel_.CreateChild(&w_, kCancel, Rect{30, 20, 50, 32}, "No", kStyleVisible));
    ASSERT_TRUE(vis_.CreateChild(&w_, 1029, Rect{8, 2, 28, 14}, "", kStyleVisible));
    Input().SetActiveWindow(&w_);
    Input().PaintAll();
    ASSERT_NE(w_.native(), nullptr);
  }
  void TearDown() override {
    Input().SetScale(1);
    w_.Destroy();
  }

  // What the screen shows after the loop's painting.
  Surface Presented() {
    Input().PaintAll();
    return w_.native()->PresentedFrame();
  }

  FaceWindow w_;
  Button ok_;
  Button cancel_;
  BlitWindow vis_;
};

TEST_F(ScaledWindowTest, ThePresentedFrameIsTheOneTimesFrameInBlocks) {
  const Surface once = Presented();
  ExpectSamePixels(once, w_.Snapshot(), "1x", kComparePixelColour);
  for (int factor : {2, 3, 1}) {
    Input().SetScale(factor);
    EXPECT_EQ(w_.scale(), factor);
    EXPECT_EQ(ok_.scale(), factor);
    EXPECT_EQ(w_.native()->Size(), (Point{kWidth * factor, kHeight * factor}));
    // The program's view does not change.
    EXPECT_EQ(w_.width(), kWidth);
    EXPECT_EQ(w_.backBuffer().width(), kWidth);
    ExpectSamePixels(Presented(), Enlarged(once, factor), "at-" + std::to_string(factor),
                     kComparePixelColour);
  }
}

TEST_F(ScaledWindowTest, PressedButtonsAndFeedbackBlitsAreScaledToo) {
  Input().SetScale(2);
  // The feedback thread's block: 20 x 12, bottom-up, a colour per row and column.
  std::vector<uint32_t> block(20 * 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x)
      block[static_cast<size_t>(y) * 20 + x] = 0x00800000u | (x << 8) | y;
  const Region clip(Rect{2, 1, 18, 11});
  std::thread feedback(
      [&] { EXPECT_TRUE(BlitToWindow(vis_.handle(), block.data(), 20, 12, &clip)); });
  feedback.join();
  PumpMessages(false);
  // The pressed look: held down over OK, from the screen's side.
  Input().InjectNativeMouseMove(w_, Point{2 * 15, 2 * 25});
  Input().InjectNativeMouseButton(w_, Point{2 * 15, 2 * 25}, true);
  ASSERT_TRUE(ok_.pressed());
  // (Presented first: a snapshot paints without presenting.)
  const Surface shown = Presented();
  const Surface& picture = w_.Snapshot();
  // The block is in the window's own picture, at its own pixels...
  EXPECT_EQ(picture.PixelFromTop(8 + 2, 2 + 1), block[static_cast<size_t>(10) * 20 + 2]);
  // ...and the screen shows that picture in blocks.
  ExpectSamePixels(shown, Enlarged(picture, 2), "pressed-and-blit", kComparePixelColour);
  Input().InjectNativeMouseButton(w_, Point{2 * 15, 2 * 25}, false);
  EXPECT_EQ(w_.notes.size(), 1u);
}

TEST(ScaledPresentTest, WhatChangesReachesTheScreenAndNothingElseIsLost) {
  DottedWindow w;
  w.face = Gradient(50, 40);
  ASSERT_TRUE(w.Open(50, 40, Point{10, 10}));
  for (int factor : {1, 2, 3}) {
    Input().SetScale(factor);
    // Nothing, one place, places apart, more places than are sent one by
    // one, places in the first and last rows and columns, then nothing again.
    const std::vector<std::vector<Point>> steps = {
        {},
        {{20, 10}},
        {{3, 2}, {30, 20}, {44, 37}},
        {{1, 1},
         {5, 4},
         {9, 7},
         {13, 10},
         {17, 13},
         {21, 16},
         {25, 19},
         {29, 22},
         {33, 25},
         {37, 28},
         {41, 31}},
        {{0, 0}, {48, 39}, {0, 39}, {48, 0}},
        // Changes that begin or end on, just before and just after the
        // eight-pixel steps the rows are scanned in, several to a row.
        {{6, 3}, {40, 3}, {9, 7}, {23, 7}, {47, 9}, {1, 11}, {15, 13}, {32, 13}},
        {{0, 5}, {8, 5}, {16, 5}, {24, 5}, {32, 5}, {40, 5}, {48, 5}, {7, 6}, {41, 6}},
        {},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
      w.dots = steps[i];
      w.Invalidate();
      Input().PaintAll();
      const Surface shown = w.native()->PresentedFrame();
      ExpectSamePixels(shown, Enlarged(w.Snapshot(), factor),
                       "at-" + std::to_string(factor) + "-step-" + std::to_string(i),
                       kComparePixelColour);
    }
  }
  Input().SetScale(1);
  w.Destroy();
}

TEST_F(ScaledWindowTest, ScreenPointsAtTwoTimesReachTheControlShownThere) {
  Input().SetScale(2);
  struct Case {
    Point native;  // in the window's pixels on the screen
    int command;   // the button clicked, 0 for none
  };
  const Case cases[] = {
      {{20, 40}, kOk},      // OK's top-left block
      {{21, 41}, kOk},      // the same block's other corner
      {{59, 63}, kOk},      // OK's last column, its last row
      {{60, 50}, kCancel},  // the first block of Cancel
      {{99, 50}, kCancel},  // Cancel's last column
      {{100, 50}, 0},       // past it: the window's face
      {{30, 64}, 0},        // below both
      {{19, 50}, 0},        // left of OK
      {{40, 39}, 0},        // just above
  };
  for (const Case& c : cases) {
    w_.notes.clear();
    Input().InjectNativeMouseMove(w_, c.native);
    Input().InjectNativeMouseButton(w_, c.native, true);
    Input().InjectNativeMouseButton(w_, c.native, false);
    if (c.command == 0) {
      EXPECT_TRUE(w_.notes.empty()) << c.native.x << "," << c.native.y;
    } else {
      ASSERT_EQ(w_.notes.size(), 1u) << c.native.x << "," << c.native.y;
      EXPECT_EQ(w_.notes[0].id, c.command) << c.native.x << "," << c.native.y;
    }
  }
  // Where the pointer is, in unscaled pixels of the screen.
  Input().InjectNativeMouseMove(w_, Point{61, 41});
  EXPECT_EQ(Input().mousePosition(), (Point{20 + 30, 15 + 20}));
  // The hole of the outline stays a hole at the screen's size.
  Input().InjectNativeMouseMove(w_, Point{11, 9});
  EXPECT_EQ(Window::WindowFromPoint(Input().mousePosition()), Window::GetDesktopWindow());
  Input().InjectNativeMouseMove(w_, Point{12, 9});
  EXPECT_EQ(Window::WindowFromPoint(Input().mousePosition()), &w_);
}

TEST_F(ScaledWindowTest, GeometryAndOutlineAreGivenToTheScreenScaled) {
  const Point screen1 = Input().ScreenSize();
  Input().SetScale(2);
  // Active: it keeps its place on the screen, so its unscaled position halves.
  EXPECT_EQ(w_.rect(), (Rect{20, 15, 20 + kWidth, 15 + kHeight}));
  EXPECT_EQ(w_.NativeRect(), (Rect{40, 30, 40 + 2 * kWidth, 30 + 2 * kHeight}));
  EXPECT_EQ(w_.native()->QueryPosition(), (Point{40, 30}));
  EXPECT_EQ(Input().ScreenSize(), (Point{screen1.x / 2, screen1.y / 2}));
  EXPECT_EQ(Window::GetDesktopWindow()->rect(), (Rect{0, 0, screen1.x / 2, screen1.y / 2}));
  // The outline the display gets: the hole in blocks, the rest filled.
  ASSERT_NE(w_.region(), nullptr);
  const Region shape = w_.NativeShape();
  EXPECT_EQ(shape, PixelScale::ScaleRegion(*w_.region(), 2));
  EXPECT_FALSE(shape.Contains(11, 9));
  EXPECT_TRUE(shape.Contains(12, 9));
  EXPECT_TRUE(shape.Contains(11, 10));
  EXPECT_EQ(shape.Bounds(), (Rect{0, 0, 2 * kWidth, 2 * kHeight}));
  // A move by the program is a move by twice as many of the screen's pixels.
  w_.SetPosition(100, 50);
  EXPECT_EQ(w_.native()->QueryPosition(), (Point{200, 100}));
  w_.CenterOver(nullptr);
  const Point at = w_.native()->QueryPosition();
  EXPECT_EQ(at.x, (screen1.x / 2 - kWidth) / 2 * 2);
  EXPECT_EQ(at.y, (screen1.y / 2 - kHeight) / 2 * 2);
}

TEST_F(ScaledWindowTest, CtrlDTogglesEveryWindowAndKeepsDockedOnesDocked) {
  // At odd screen pixels, which 2x cannot name; a window docked under it,
  // owned by it.
  w_.SetPosition(41, 31);
  HostWindow below;
  ASSERT_TRUE(below.CreateTopLevel("below", Rect{41, 31 + kHeight, 41 + kWidth, 31 + kHeight + 10},
                                   kStyleVisible, &w_));
  Input().SetActiveWindow(&w_);
  KeyEvent key;
  key.key = Key::Character;
  key.ch = 'd';
  // Not the toggle: without Ctrl, or with Shift or Alt as well.
  for (auto [shift, alt, ctrl] : {std::tuple{false, false, false}, std::tuple{true, false, true},
                                  std::tuple{false, true, true}}) {
    key.shift = shift, key.alt = alt, key.ctrl = ctrl;
    Input().InjectKey(key, true);
    Input().InjectKey(key, false);
    EXPECT_EQ(Input().scale(), 1) << shift << alt << ctrl;
  }
  key.shift = key.alt = false;
  key.ctrl = true;
  for (int want : {2, 1, 2}) {
    Input().InjectKey(key, true);
    Input().InjectKey(key, false);
    ASSERT_EQ(Input().scale(), want);
    EXPECT_EQ(below.scale(), want);
    // It stays where it is on the screen, to the pixel, and so does the docked one.
    EXPECT_EQ(w_.native()->QueryPosition(), (Point{41, 31})) << "at " << want;
    EXPECT_EQ(w_.rect().left, 41 / want) << "at " << want;
    EXPECT_EQ(below.rect().top, w_.rect().bottom) << "at " << want;
    EXPECT_EQ(below.rect().left, w_.rect().left) << "at " << want;
    EXPECT_EQ(below.native()->QueryPosition(), (Point{41, 31 + kHeight * want})) << "at " << want;
    EXPECT_EQ(below.native()->Size(), (Point{kWidth * want, 10 * want}));
  }
  // Points of the native window still name the window's own pixels.
  w_.notes.clear();
  for (bool down : {true, false}) Input().InjectNativeMouseButton(w_, Point{20, 40}, down);
  ASSERT_EQ(w_.notes.size(), 1u);
  EXPECT_EQ(w_.notes[0].id, kOk);
  // A move by the program keeps the odd pixel: nothing creeps.
  w_.SetPosition(w_.rect().left + 5, w_.rect().top);
  EXPECT_EQ(w_.native()->QueryPosition(), (Point{51, 31}));
  // A window made now takes the factor in force.
  HostWindow later;
  ASSERT_TRUE(later.Open(10, 10, Point{5, 5}));
  EXPECT_EQ(later.scale(), 2);
  EXPECT_EQ(later.native()->Size(), (Point{20, 20}));
  later.Destroy();
  below.Destroy();
}

}  // namespace

// A window that notes when the screen's factor changed.
class ScaleNoting : public HostWindow {
 public:
  int heard = 0;
  Rect rectWhenHeard;

 protected:
  void OnScaleChanged() override {
    ++heard;
    rectWhenHeard = rect();
  }
};

// A larger factor that would take a window past an edge of the screen brings
// it back, whole, before any window hears of the change; one larger than the
// screen shows its top-left corner. The active window keeps its place where
// it fits.
TEST(ScaledPlacementTest, EveryWindowStaysOnTheScreen) {
  const Point screen1 = Input().ScreenSize();
  const Point screen2{screen1.x / 2, screen1.y / 2};
  struct Case {
    const char* name;
    Rect at;    // at 1x, unscaled
    Rect want;  // at 2x, unscaled
  };
  const int w = 100, h = 80;
  const Case cases[] = {
      {"fits", Rect{40, 30, 40 + w, 30 + h}, Rect{20, 15, 20 + w, 15 + h}},
      {"past the bottom", Rect{40, screen1.y - h, 40 + w, screen1.y},
       Rect{20, screen2.y - h, 20 + w, screen2.y}},
      {"past the right", Rect{screen1.x - w, 30, screen1.x, 30 + h},
       Rect{screen2.x - w, 15, screen2.x, 15 + h}},
      {"past both", Rect{screen1.x - w, screen1.y - h, screen1.x, screen1.y},
       Rect{screen2.x - w, screen2.y - h, screen2.x, screen2.y}},
      {"larger than the screen", Rect{10, 10, 10 + screen2.x + 20, 10 + screen2.y + 4},
       Rect{0, 0, screen2.x + 20, screen2.y + 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScaleNoting active, other;
    ASSERT_TRUE(active.CreateTopLevel("active", c.at, kStyleVisible));
    // A second window beside the screen's far corner: it comes back too.
    ASSERT_TRUE(other.CreateTopLevel(
        "other", Rect{screen1.x - 50, screen1.y - 40, screen1.x, screen1.y}, kStyleVisible));
    Input().SetActiveWindow(&active);
    Input().PaintAll();
    Input().SetScale(2);
    EXPECT_EQ(active.rect(), c.want);
    EXPECT_EQ(active.NativeRect(),
              (Rect{2 * c.want.left, 2 * c.want.top, 2 * c.want.right, 2 * c.want.bottom}));
    const Rect o = other.rect();
    EXPECT_TRUE(o.left >= 0 && o.top >= 0 && o.right <= screen2.x && o.bottom <= screen2.y)
        << o.left << "," << o.top << " - " << o.right << "," << o.bottom;
    EXPECT_EQ(active.heard, 1);
    EXPECT_EQ(other.heard, 1);
    EXPECT_EQ(other.rectWhenHeard, o);
    Input().SetScale(1);
    EXPECT_EQ(active.heard, 2);
    active.Destroy();
    other.Destroy();
  }
}
