#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/BlitWindow.h"
#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/PictureControl.h"
#include "platform/window/StaticText.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/WindowTestSupport.h"

namespace {

Surface Filled(int w, int h, uint32_t colour) {
  return Surface::Create(w, h, RowOrder::TopDown, colour).take();
}

TEST(WindowSystemTest, HeadlessBackendRecordsShapesWithoutApplyingThem) {
  const WindowCapabilities& caps = WindowSystem::Get().capabilities();
  EXPECT_FALSE(caps.realDisplay);
  EXPECT_FALSE(caps.shapes);
  const Point screen = WindowSystem::Get().ScreenSize();
  EXPECT_GT(screen.x, 0);
  EXPECT_GT(screen.y, 0);
}

TEST(WindowSystemTest, DialogUnitsFollowTheDialogFontBaseUnits) {
  EXPECT_EQ(DialogUnitsToPixelsX(480), 720);
  EXPECT_EQ(DialogUnitsToPixelsY(319), 518);
  EXPECT_EQ(Dialog::UnitsToPixels(4, 6, 80, 10), (Rect{6, 9, 126, 26}));
}

TEST(WindowSystemTest, ShapeHolesTakeNoInputAndCaptionPointsDrag) {
  HostWindow w;
  ASSERT_TRUE(w.Open(100, 80, Point{50, 60}));
  // A window with a 20 x 20 hole in its top-left corner.
  Region shape(Rect{0, 0, 100, 80});
  Region hole(Rect{0, 0, 20, 20});
  shape = Region::FromRects({Rect{20, 0, 100, 20}, Rect{0, 20, 100, 80}});
  w.SetRegion(shape);
  ASSERT_NE(w.region(), nullptr);
  EXPECT_EQ(*w.region(), shape);
  EXPECT_EQ(Window::WindowFromPoint(w.ClientToScreen(Point{5, 5})), Window::GetDesktopWindow());
  EXPECT_EQ(Window::WindowFromPoint(w.ClientToScreen(Point{30, 5})), &w);

  w.hit = HitTest::Caption;
  Press(w, Point{5, 5});  // in the hole: nothing
  EXPECT_FALSE(Input().dragging());
  Release(w, Point{5, 5});
  Press(w, Point{40, 40});
  EXPECT_TRUE(Input().dragging());
  Input().InjectMouseMove(Point{50 + 40 + 30, 60 + 40 - 10});
  Input().InjectMouseButton(Point{50 + 40 + 30, 60 + 40 - 10}, false);
  EXPECT_FALSE(Input().dragging());
  EXPECT_EQ(w.rect(), (Rect{80, 50, 180, 130}));

  // Client answers do not drag.
  w.hit = HitTest::Client;
  Press(w, Point{40, 40});
  MoveTo(w, Point{70, 70});
  Release(w, Point{70, 70});
  EXPECT_EQ(w.rect(), (Rect{80, 50, 180, 130}));
  w.Destroy();
}

class SkinnedWindow : public HostWindow {
 public:
  Surface skin;

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.Blit(skin, 0, 0);
    return true;
  }
};

TEST(WindowSystemTest, BackgroundHookThenChildrenPaintTheBackBuffer) {
  SkinnedWindow w;
  auto skin = Surface::Create(40, 30, RowOrder::BottomUp);
  ASSERT_TRUE(skin);
  w.skin = skin.take();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      w.skin.RowFromTop(y)[x] = static_cast<uint32_t>(x * 4 << 16 | y * 8);
  ASSERT_TRUE(w.Open(40, 30));
  PictureControl picture;
  ASSERT_TRUE(picture.CreateChild(&w, 7, Rect{10, 5, 18, 9}, "", kStyleVisible));
  picture.SetPicture(Filled(8, 4, 0x00ABCDEFu));
  Surface want = w.skin.WithRowOrder(RowOrder::TopDown);
  for (int y = 5; y < 9; ++y)
    for (int x = 10; x < 18; ++x) want.RowFromTop(y)[x] = 0x00ABCDEFu;
  ExpectSamePixels(w.Snapshot(), want, "skin-and-picture");

  // A hidden child leaves the skin visible.
  picture.Show(false);
  ExpectSamePixels(w.Snapshot(), w.skin, "skin-only");
  w.Destroy();
}

TEST(WindowSystemTest, StaticsPassTheMouseToTheirParent) {
  HostWindow w;
  ASSERT_TRUE(w.Open());
  StaticText label(StaticText::Kind::Centre);
  ASSERT_TRUE(label.CreateChild(&w, 1071, Rect{10, 10, 90, 30}, "Balance", kStyleVisible));
  w.hit = HitTest::Caption;
  const Rect before = w.rect();
  const Point start = w.ClientToScreen(Point{20, 20});
  Press(w, Point{20, 20});
  EXPECT_TRUE(Input().dragging());
  // Screen points: the window moves under the pointer.
  Input().InjectMouseMove(Point{start.x + 5, start.y});
  Input().InjectMouseButton(Point{start.x + 5, start.y}, false);
  EXPECT_EQ(w.rect().left, before.left + 5);
  // The window under the pointer is still the static, for hover logic.
  EXPECT_EQ(Window::WindowFromPoint(label.ClientToScreen(Point{1, 1})), &label);
  w.Destroy();
}

TEST(BlitWindowTest, CrossThreadBlitLandsThroughTheClipRegion) {
  HostWindow w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(30, 20));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 1029, Rect{5, 4, 15, 10}, "", kStyleVisible));
  const WindowHandle handle = vis.handle();

  // A 10 x 6 bottom-up block: row 0 (the bottom) red, the rest blue.
  std::vector<uint32_t> block(10 * 6, 0x000000FFu);
  for (int x = 0; x < 10; ++x) block[x] = 0x00FF0000u;
  // Clip: the left half of the window, minus its top row.
  const Region clip(Rect{0, 1, 5, 6});
  std::thread feedback([&] { EXPECT_TRUE(BlitToWindow(handle, block.data(), 10, 6, &clip)); });
  feedback.join();
  PumpMessages(false);
  EXPECT_EQ(vis.frames(), 1u);

  Surface want = Filled(30, 20, 0x00111111u);
  for (int y = 1; y < 6; ++y)
    for (int x = 0; x < 5; ++x) want.RowFromTop(4 + y)[5 + x] = y == 5 ? 0x00FF0000u : 0x000000FFu;
  ExpectSamePixels(w.Snapshot(), want, "clipped-blit");

  // Clearing shows the background again; a gone window refuses.
  EXPECT_TRUE(ClearBlitWindow(handle));
  PumpMessages(false);
  ExpectSamePixels(w.Snapshot(), Filled(30, 20, 0x00111111u), "cleared");
  vis.Destroy();
  EXPECT_FALSE(BlitToWindow(handle, block.data(), 10, 6, nullptr));
  EXPECT_FALSE(BlitToWindow(w.handle(), block.data(), 10, 6, nullptr));
  w.Destroy();
}

// A child that counts its paints (and paints itself green).
class CountedPaint : public Window {
 public:
  int paints = 0;
  void OnPaint(Canvas& canvas) override {
    ++paints;
    canvas.FillRect(ClientRect(), 0x0000FF00u);
  }
};

TEST(BlitWindowTest, AFrameRepaintsAndPresentsOnlyItsWindowsArea) {
  HostWindow w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(30, 20));
  CountedPaint other;
  ASSERT_TRUE(other.CreateChild(&w, 1, Rect{20, 2, 28, 8}, "", kStyleVisible));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 2, Rect{2, 10, 12, 16}, "", kStyleVisible));
  PumpMessages(false);
  const int paintsBefore = other.paints;

  for (uint32_t colour : {0x00FF0000u, 0x000000FFu}) {
    std::vector<uint32_t> block(10 * 6, colour);
    EXPECT_TRUE(BlitToWindow(vis.handle(), block.data(), 10, 6, nullptr));
    PumpMessages(false);
    // The frame does not repaint the rest of the window...
    EXPECT_EQ(other.paints, paintsBefore);
    Surface want = Filled(30, 20, 0x00111111u);
    for (int y = 2; y < 8; ++y)
      for (int x = 20; x < 28; ++x) want.RowFromTop(y)[x] = 0x0000FF00u;
    for (int y = 10; y < 16; ++y)
      for (int x = 2; x < 12; ++x) want.RowFromTop(y)[x] = colour;
    ExpectSamePixels(w.Snapshot(), want, "frame");
    // ...and the screen shows it all the same.
    if (w.native()) ExpectSamePixels(w.native()->PresentedFrame(), want, "presented-frame");
  }
  // A change of the whole window still repaints everything.
  w.Invalidate();
  PumpMessages(false);
  EXPECT_GT(other.paints, paintsBefore);
  other.Destroy();
  vis.Destroy();
  w.Destroy();
}

// After a clear, or once the window's new size has made a new buffer, only the
// pixels copied since show; the older frame's stay hidden under the background.
TEST(BlitWindowTest, AfterAClearOrANewSizeOnlyNewlyCopiedPixelsShow) {
  HostWindow w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(30, 20));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 2, Rect{2, 4, 12, 10}, "", kStyleVisible));
  PumpMessages(false);
  const std::vector<uint32_t> red(10 * 6, 0x00FF0000u), blue(10 * 6, 0x000000FFu);
  // Rows 1 and 2 (from the top), all but the first column.
  const Region rows(Rect{1, 1, 10, 3});
  auto expect = [&](const Rect& vis, const Region* blue, const char* name) {
    Surface want = Filled(30, 20, 0x00111111u);
    for (int y = 0; y < vis.Height(); ++y)
      for (int x = 0; x < vis.Width(); ++x)
        if (blue && blue->Contains(x, y)) want.RowFromTop(vis.top + y)[vis.left + x] = 0x000000FFu;
    ExpectSamePixels(w.Snapshot(), want, name);
  };

  EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
  PumpMessages(false);
  EXPECT_TRUE(ClearBlitWindow(vis.handle()));
  EXPECT_TRUE(BlitToWindow(vis.handle(), blue.data(), 10, 6, &rows));
  PumpMessages(false);
  expect(vis.rect(), &rows, "cleared-then-two-rows");

  // The same clip again after a clear: written anew, not taken as known.
  EXPECT_TRUE(ClearBlitWindow(vis.handle()));
  PumpMessages(false);
  expect(vis.rect(), nullptr, "cleared");
  EXPECT_TRUE(BlitToWindow(vis.handle(), blue.data(), 10, 6, &rows));
  PumpMessages(false);
  expect(vis.rect(), &rows, "same-clip-after-clear");

  // A new size: the next copy goes to a new buffer.
  EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
  PumpMessages(false);
  vis.Move(Rect{2, 4, 11, 10});
  PumpMessages(false);
  EXPECT_TRUE(BlitToWindow(vis.handle(), blue.data(), 10, 6, &rows));
  PumpMessages(false);
  expect(vis.rect(), &rows, "new-size-two-rows");
  vis.Destroy();
  w.Destroy();
}

// The canned animation draws on the user-interface thread from its timer: the
// frame is on the screen when that turn ends, and the loop then sleeps until
// the next tick; a frame from another thread wakes it.
TEST(BlitWindowTest, AFrameFromTheTimerIsShownInItsTurnAndWakesNothing) {
  HostWindow w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(30, 20));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 1, Rect{2, 10, 12, 16}, "", kStyleVisible));
  PumpMessages(false);
  int ticks = 0;
  int guardTicks = 0;
  std::vector<uint32_t> red(10 * 6, 0x00FF0000u);
  HiddenWindow ticker([&](const Message& m) -> LResult {
    if (m.id != kMsgTimer) return 0;
    if (m.wParam == 2) ++guardTicks;
    if (m.wParam == 1 && ++ticks == 1) {
      EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
    }
    return 0;
  });
  ASSERT_TRUE(SetTimer(ticker.handle(), 1, 5));
  while (ticks == 0) PumpMessages(true);
  Surface want = Filled(30, 20, 0x00111111u);
  for (int y = 10; y < 16; ++y)
    for (int x = 2; x < 12; ++x) want.RowFromTop(y)[x] = 0x00FF0000u;
  ASSERT_NE(w.native(), nullptr);
  ExpectSamePixels(w.native()->PresentedFrame(), want, "timer-frame-presented");
  // No wake-up was left behind: the next turn is the next tick's.
  PumpMessages(true);
  EXPECT_EQ(ticks, 2);
  KillTimer(ticker.handle(), 1);

  // Another thread's frame wakes the sleeping loop. The guard's tick only
  // ends a wait that would otherwise never end.
  ASSERT_TRUE(SetTimer(ticker.handle(), 2, 20000));
  std::vector<uint32_t> blue(10 * 6, 0x000000FFu);
  std::thread feedback(
      [&] { EXPECT_TRUE(BlitToWindow(vis.handle(), blue.data(), 10, 6, nullptr)); });
  feedback.join();
  PumpMessages(true);
  EXPECT_EQ(guardTicks, 0);
  for (int y = 10; y < 16; ++y)
    for (int x = 2; x < 12; ++x) want.RowFromTop(y)[x] = 0x000000FFu;
  ExpectSamePixels(w.native()->PresentedFrame(), want, "thread-frame-presented");
  ticker.Destroy();
  vis.Destroy();
  w.Destroy();
}

// A host whose background painting can run a step in the middle of a paint.
class HookedHost : public HostWindow {
 public:
  std::function<void()> duringErase;

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    if (duringErase) duringErase();
    return HostWindow::OnEraseBkgnd(canvas);
  }
};

// The parent paints no background under written pixels; when another thread
// clears the window between that choice and the window's own painting, the
// area is painted again before it reaches the screen. A hidden window covers
// nothing.
TEST(BlitWindowTest, TheBackgroundShowsWhereTheFrameNoLongerCovers) {
  HookedHost w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(30, 20));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 2, Rect{2, 4, 12, 10}, "", kStyleVisible));
  const std::vector<uint32_t> red(10 * 6, 0x00FF0000u);
  EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
  PumpMessages(false);
  Surface framed = Filled(30, 20, 0x00111111u);
  for (int y = 4; y < 10; ++y)
    for (int x = 2; x < 12; ++x) framed.RowFromTop(y)[x] = 0x00FF0000u;
  ExpectSamePixels(w.Snapshot(), framed, "framed");

  w.duringErase = [&] {
    w.duringErase = nullptr;
    std::thread other([&] { EXPECT_TRUE(ClearBlitWindow(vis.handle())); });
    other.join();
  };
  EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
  PumpMessages(false);
  EXPECT_EQ(w.duringErase, nullptr);
  ExpectSamePixels(w.Snapshot(), Filled(30, 20, 0x00111111u), "cleared-during-the-paint");
  if (w.native())
    ExpectSamePixels(w.native()->PresentedFrame(), Filled(30, 20, 0x00111111u), "presented");

  EXPECT_TRUE(BlitToWindow(vis.handle(), red.data(), 10, 6, nullptr));
  PumpMessages(false);
  ExpectSamePixels(w.Snapshot(), framed, "framed-again");
  vis.Show(false);
  ExpectSamePixels(w.Snapshot(), Filled(30, 20, 0x00111111u), "hidden");
  vis.Destroy();
  w.Destroy();
}

class Painted : public Window {
 public:
  uint32_t colour = 0;
  void OnPaint(Canvas& canvas) override { canvas.FillRect(ClientRect(), colour); }
};

// A window's own area repainted: the later siblings that reach into it by one
// pixel on any side are painted over it again there.
TEST(WindowSystemTest, AnAreaRepaintKeepsTheSiblingsThatReachIntoItOnTop) {
  HostWindow w;
  w.background = 0x00111111u;
  ASSERT_TRUE(w.Open(16, 16));
  Painted area;
  ASSERT_TRUE(area.CreateChild(&w, 1, Rect{2, 2, 12, 12}, "", kStyleVisible));
  const Rect edges[] = {{0, 5, 3, 8}, {11, 5, 14, 8}, {5, 0, 8, 3}, {5, 11, 8, 14}};
  std::vector<std::unique_ptr<Painted>> siblings;
  for (const Rect& r : edges) {
    siblings.push_back(std::make_unique<Painted>());
    siblings.back()->colour = 0x0000FF00u;
    ASSERT_TRUE(siblings.back()->CreateChild(&w, 2, r, "", kStyleVisible));
  }
  PumpMessages(false);
  area.colour = 0x00FF0000u;
  area.InvalidateOwnArea();
  const Surface shown = w.Snapshot();
  w.Invalidate();
  ExpectSamePixels(shown, w.Snapshot(), "siblings-on-top");
  for (auto& s : siblings) s->Destroy();
  area.Destroy();
  w.Destroy();
}

TEST(BlitWindowTest, OversizedBlocksAreCutToTheWindow) {
  HostWindow w;
  w.background = 0;
  ASSERT_TRUE(w.Open(8, 8));
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&w, 1, Rect{2, 2, 6, 6}, "", kStyleVisible));
  std::vector<uint32_t> block(100 * 3, 0x00FFFFFFu);
  EXPECT_TRUE(BlitToWindow(vis.handle(), block.data(), 100, 3, nullptr));
  EXPECT_FALSE(BlitToWindow(vis.handle(), nullptr, 100, 3, nullptr));
  EXPECT_FALSE(BlitToWindow(vis.handle(), block.data(), 0, 3, nullptr));
  PumpMessages(false);
  Surface want = Filled(8, 8, 0);
  for (int y = 2; y < 5; ++y)
    for (int x = 2; x < 6; ++x) want.RowFromTop(y)[x] = 0x00FFFFFFu;
  ExpectSamePixels(w.Snapshot(), want, "cut");
  w.Destroy();
}

TEST(WindowSystemTest, TopLevelStateIsRecordedHeadless) {
  HostWindow w;
  ASSERT_TRUE(w.Open());
  w.SetTopmost(true);
  EXPECT_TRUE(w.topmost());
  w.SetTopmost(false);
  EXPECT_FALSE(w.topmost());
  w.Minimize();
  EXPECT_TRUE(w.minimized());
  EXPECT_EQ(Window::WindowFromPoint(w.ClientToScreen(Point{1, 1})), Window::GetDesktopWindow());
  w.Restore();
  EXPECT_FALSE(w.minimized());
  w.SetIcons(Filled(32, 32, 1), Filled(16, 16, 2));
  EXPECT_EQ(w.largeIcon().width(), 32);
  w.SetText("Vadid Lumora Tuneboxer ");
  EXPECT_EQ(w.text(), "Vadid Lumora Tuneboxer ");
  w.Show(false);
  EXPECT_FALSE(w.visible());
  w.Destroy();
  EXPECT_FALSE(w.created());
}

}  // namespace

// A top-level window that notes the files dropped on it or on its children.
class DropHost : public HostWindow {
 public:
  void OnDropFiles(const std::vector<std::string>& paths) override { drops.push_back(paths); }
  std::vector<std::vector<std::string>> drops;
};

TEST(WindowSystemTest, DroppedFilesReachTheWindowUnderThePointInTheirOrder) {
  DropHost w;
  ASSERT_TRUE(w.Open());
  Button child;
  ASSERT_TRUE(child.CreateChild(&w, 1, Rect{10, 10, 60, 40}, "OK", kStyleVisible));
  using Paths = std::vector<std::string>;
  const Paths files = {"/b/second.kvm", "/a/first.kvm", "/c/notes.txt"};
  Input().InjectDrop(w.ClientToScreen({100, 100}), files);
  ASSERT_EQ(w.drops.size(), 1u);
  EXPECT_EQ(w.drops[0], files);
  // On a control: the control passes them to its parent.
  Input().InjectDrop(child.ClientToScreen({5, 5}), {"/x.kvm"});
  ASSERT_EQ(w.drops.size(), 2u);
  EXPECT_EQ(w.drops[1], Paths{"/x.kvm"});
  // Nothing dropped, or dropped where no window of ours is: nobody hears it.
  Input().InjectDrop(w.ClientToScreen({100, 100}), {});
  Input().InjectDrop(Point{w.rect().right + 50, w.rect().bottom + 50}, {"/y.kvm"});
  EXPECT_EQ(w.drops.size(), 2u);
  // A modal run holds the window: no click could reach it, nor does a drop.
  Input().BeginModal(nullptr);
  Input().InjectDrop(w.ClientToScreen({100, 100}), {"/z.kvm"});
  Input().EndModal();
  EXPECT_EQ(w.drops.size(), 2u);
  child.Destroy();
  w.Destroy();
}
