/*
 * Checks the window layer's controls by driving them with injected mouse and keyboard input inside
 * a host window; one test paints a trackbar's look with no window at all. Pointer input goes to
 * the window that holds the capture, or else to the one under the pointer, and keys go to the one
 * with the focus. The control changes its state and tells its parent, and host.notes keeps those
 * messages as message, control id, code and position. The tests compare notes, state, capture and
 * pixels. Notes pile up within a test, so they are cleared where a later part counts from zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/BitmapButton.h"
#include "platform/window/Button.h"
#include "platform/window/CheckBox.h"
#include "platform/window/EditBox.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/ProgressBar.h"
#include "platform/window/Trackbar.h"
#include "tests/support/HostWindowTest.h"
#include "tests/support/PictureCheck.h"

namespace {

using Note = HostWindow::Note;

Surface Filled(int w, int h, uint32_t colour) {
  return Surface::Create(w, h, RowOrder::TopDown, colour).take();
}

// A button that lights while the pointer is over it, built only from the
// layer's facilities (capture, window under the pointer, active window,
// capture-changed and kill-focus), the way skinned buttons use them.
class HoverButton : public BitmapButton {
 public:
  // Picks the picture in DrawItem. It is set together with the capture but can be cleared while
  // the capture stays, as when the pointer is dragged off with the button down.
  bool hover = false;
  std::vector<std::string> log;

  // Taking the capture on entry is what makes leaving visible: the moves outside the button still
  // come here, and WindowFromPoint tells when another window is under them. Without it the button
  // would stay lit.
  void OnMouseMove(Point p, unsigned keys) override {
    Button::OnMouseMove(p, keys);
    // A press dragged in from elsewhere does not light the button, nor does its own press once
    // dragged off and back.
    if ((keys & kMouseLeftDown) && !hover) return;
    if (GetCapture() != this && GetActiveWindow() && parent()) {
      hover = true;
      SetCapture();
      Invalidate();
      log.push_back("enter");
      return;
    }
    Window* under = WindowFromPoint(ClientToScreen(p));
    // Beyond our windows the answer is the desktop window, not null, so leaving the program also
    // gets past this line.
    if (!under || under == this) return;
    if (hover) {
      hover = false;
      Invalidate();
      log.push_back("leave");
    }
    // While the button is held the capture stays, because the release must still reach this button
    // to end the press.
    if (!(keys & kMouseLeftDown)) ReleaseCapture();
  }
  void OnLButtonUp(Point p, unsigned keys) override {
    // hover is cleared before the base class runs, so that a capture change during its release
    // handling is not logged as "capture-changed".
    if (ClientRect().Contains(p.x, p.y)) {
      hover = false;
      Invalidate();
      log.push_back("click");
    }
    Button::OnLButtonUp(p, keys);
  }
  void OnCaptureChanged() override {
    if (hover) log.push_back("capture-changed");
    Button::OnCaptureChanged();
  }
  // Drops the look only; the capture stays until the pointer moves off, when OnMouseMove releases
  // it without logging a second leave.
  void OnKillFocus() override {
    hover = false;
    log.push_back("kill-focus");
  }
  void DrawItem(DrawItemInfo& info) override {
    // Pressed wins over hover, and the focus picture serves as the lit one here.
    if (info.state & kItemSelected)
      DrawPicture(info, bitmap(kPressed));
    else
      DrawPicture(info, hover ? bitmap(kFocus) : bitmap(kNormal));
  }
};

using ControlsTest = HostWindowTest<>;

TEST_F(ControlsTest, PushButtonClicksOnlyWhenReleasedOverIt) {
  Button ok;
  ASSERT_TRUE(
      ok.CreateChild(&host, 1, Rect{10, 10, 60, 30}, "Done", kStyleVisible | kStyleTabStop));
  // Points are in the button's own coordinates, and it is 50 x 20, so (5, 5) is inside and (100,
  // 5) outside. The moves outside still reach it through the capture.
  Press(ok, Point{5, 5});
  EXPECT_TRUE(ok.pressed());
  EXPECT_EQ(Window::GetCapture(), &ok);
  EXPECT_TRUE(ok.HasFocus());
  Release(ok, Point{5, 5});
  EXPECT_EQ(Window::GetCapture(), nullptr);
  ASSERT_EQ(host.notes, (std::vector<Note>{{kMsgCommand, 1, kNotifyClicked, 0}}));

  // Press, wander off (the look pops up), release outside: no click.
  Press(ok, Point{5, 5});
  MoveTo(ok, Point{100, 5});
  EXPECT_FALSE(ok.pressed());
  MoveTo(ok, Point{6, 6});
  EXPECT_TRUE(ok.pressed());
  MoveTo(ok, Point{100, 5});
  Release(ok, Point{100, 5});
  EXPECT_EQ(host.notes.size(), 1u);

  // A disabled button takes no input.
  ok.Enable(false);
  Press(ok, Point{5, 5});
  Release(ok, Point{5, 5});
  EXPECT_EQ(host.notes.size(), 1u);
}

TEST_F(ControlsTest, OwnerDrawnButtonGetsDrawItemStatesThroughItsParent) {
  Button owner(Button::Kind::OwnerDraw);
  ASSERT_TRUE(
      owner.CreateChild(&host, 1033, Rect{0, 0, 20, 20}, "&x", kStyleVisible | kStyleTabStop));
  std::vector<unsigned> states;
  host.drawItem = [&](DrawItemInfo& info) {
    EXPECT_EQ(info.id, 1033);
    EXPECT_EQ(info.rect, (Rect{0, 0, 20, 20}));
    states.push_back(info.state);
  };
  host.Snapshot();
  Press(owner, Point{2, 2});
  host.Snapshot();
  Release(owner, Point{2, 2});
  host.Snapshot();
  owner.Enable(false);
  host.Snapshot();
  // One state per snapshot: at rest, pressed, released and disabled. The press gives the button
  // the focus and the release leaves it there, while disabling it takes the focus state away.
  EXPECT_EQ(states,
            (std::vector<unsigned>{0, kItemSelected | kItemFocus, kItemFocus, kItemDisabled}));
}

TEST_F(ControlsTest, BitmapButtonShowsItsFourPictures) {
  BitmapButton b;
  ASSERT_TRUE(
      b.CreateChild(&host, 1, Rect{10, 10, 14, 14}, "WEBYES", kStyleVisible | kStyleTabStop));
  // The four colours differ only in their lowest bits, so an exact pixel value tells which picture
  // was drawn.
  b.SetBitmap(BitmapButton::kNormal, Filled(6, 5, 0x00000001u));
  b.SetBitmap(BitmapButton::kPressed, Filled(6, 5, 0x00000002u));
  b.SetBitmap(BitmapButton::kFocus, Filled(6, 5, 0x00000003u));
  b.SetBitmap(BitmapButton::kDisabled, Filled(6, 5, 0x00000004u));
  b.SizeToContent();
  EXPECT_EQ(b.rect(), (Rect{10, 10, 16, 15}));
  EXPECT_TRUE(PixelIs(host, 12, 12, 1u, "normal"));
  Press(b, Point{1, 1});
  EXPECT_TRUE(PixelIs(host, 12, 12, 2u, "pressed"));
  Release(b, Point{1, 1});
  EXPECT_TRUE(PixelIs(host, 12, 12, 3u, "focused"));  // it took the focus
  b.Enable(false);
  EXPECT_TRUE(PixelIs(host, 12, 12, 4u, "disabled"));
}

TEST_F(ControlsTest, ParentMayClipAnOwnerDrawnButtonBeforeItDraws) {
  BitmapButton b;
  ASSERT_TRUE(b.CreateChild(&host, 1, Rect{10, 10, 16, 16}, "EXIT", kStyleVisible));
  b.SetBitmap(BitmapButton::kNormal, Filled(6, 6, 0x00ABCDEFu));
  // The button's rectangle minus a 2 x 2 square at each corner.
  host.drawItem = [](DrawItemInfo& info) {
    const Rect r = info.rect;
    // The two rectangles form a cross: 2 x 6 upright and 6 x 2 across for the 6 x 6 button. The
    // clip set here must still hold when the button draws after this call.
    info.canvas.IntersectClip(Region::FromRects({Rect{r.left + 2, r.top, r.right - 2, r.bottom},
                                                 Rect{r.left, r.top + 2, r.right, r.bottom - 2}}));
  };
  Surface want = Filled(200, 150, host.background);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Columns and rows 0, 1, 4 and 5 meet in the four corners, so 16 of the 36 pixels keep the
      // host's background.
      const bool corner = (x < 2 || x >= 4) && (y < 2 || y >= 4);
      if (!corner) want.RowFromTop(10 + y)[10 + x] = 0x00ABCDEFu;
    }
  ExpectSamePixels(host.Snapshot(), want, "clipped-corners");
}

TEST_F(ControlsTest, HoverCaptureAndLeaveSequence) {
  HoverButton a, b;
  ASSERT_TRUE(a.CreateChild(&host, 1, Rect{10, 10, 30, 30}, "PLAY", kStyleVisible | kStyleTabStop));
  ASSERT_TRUE(b.CreateChild(&host, 2, Rect{50, 10, 70, 30}, "STOP", kStyleVisible | kStyleTabStop));
  for (HoverButton* h : {&a, &b}) {
    h->SetBitmap(BitmapButton::kNormal, Filled(20, 20, 0x10u));
    h->SetBitmap(BitmapButton::kPressed, Filled(20, 20, 0x20u));
    h->SetBitmap(BitmapButton::kFocus, Filled(20, 20, 0x30u));
  }

  MoveTo(host, Point{15, 15});
  EXPECT_TRUE(a.hover);
  EXPECT_EQ(Window::GetCapture(), &a);
  EXPECT_TRUE(PixelIs(host, 15, 15, 0x30u, "hover"));
  MoveTo(host, Point{40, 15});  // over the host: left
  EXPECT_FALSE(a.hover);
  EXPECT_EQ(Window::GetCapture(), nullptr);
  EXPECT_TRUE(PixelIs(host, 15, 15, 0x10u, "left"));

  // Press on the dragging background and move over the button: it stays dark.
  host.hit = HitTest::Caption;
  // Kept in screen coordinates because dragging by the caption can move the host, and client
  // points move with it. 25 back from (40, 40) is (15, 15), where button a was at the start.
  const Point start = host.ClientToScreen(Point{40, 40});
  Press(host, Point{40, 40});
  Input().InjectMouseMove(Point{start.x - 25, start.y - 25});
  Input().InjectMouseButton(Point{start.x - 25, start.y - 25}, false);
  EXPECT_FALSE(a.hover);
  // start was the host's origin plus 40, so this puts the host back where it was before the drag.
  host.SetPosition(start.x - 40, start.y - 40);

  // Hover, press, release inside: click, capture released.
  MoveTo(host, Point{16, 16});
  Press(host, Point{16, 16});
  EXPECT_TRUE(PixelIs(host, 15, 15, 0x20u, "pressed"));
  Release(host, Point{16, 16});
  EXPECT_EQ(Window::GetCapture(), nullptr);
  EXPECT_EQ(a.log, (std::vector<std::string>{"enter", "leave", "enter", "click"}));

  // Another program active: no lighting.
  Input().SetActiveWindow(nullptr);
  // Without an active window of ours OnMouseMove does not take its entry branch, so b gets no
  // capture.
  MoveTo(host, Point{55, 15});
  EXPECT_FALSE(b.hover);
  Input().SetActiveWindow(&host);

  // Losing the focus drops the hover look.
  MoveTo(host, Point{56, 15});
  EXPECT_TRUE(b.hover);
  // b must hold the focus first, or there would be none to lose when a takes it.
  b.SetFocus();
  a.SetFocus();
  EXPECT_FALSE(b.hover);
  EXPECT_EQ(b.log.back(), "kill-focus");
  // It keeps the capture until the pointer leaves. Capture taken away while hovering:
  MoveTo(host, Point{90, 90});
  EXPECT_EQ(Window::GetCapture(), nullptr);
  MoveTo(host, Point{57, 15});
  EXPECT_TRUE(b.hover);
  a.SetCapture();
  EXPECT_EQ(b.log.back(), "capture-changed");
  Window::ReleaseCapture();
}

TEST_F(ControlsTest, PointerLeavingOurWindowsEndsHoverAndReleasesTheCapture) {
  // A skinned button at the window's right edge.
  HoverButton edge;
  ASSERT_TRUE(edge.CreateChild(&host, 1, Rect{180, 60, 200, 80}, "EXIT", kStyleVisible));
  edge.SetBitmap(BitmapButton::kNormal, Filled(20, 20, 0x10u));
  edge.SetBitmap(BitmapButton::kPressed, Filled(20, 20, 0x20u));
  edge.SetBitmap(BitmapButton::kFocus, Filled(20, 20, 0x30u));
  const Point beyond = host.ClientToScreen(Point{215, 70});
  EXPECT_EQ(Window::WindowFromPoint(beyond), Window::GetDesktopWindow());

  // Out past the edge, onto the desktop.
  MoveTo(host, Point{190, 70});
  EXPECT_TRUE(edge.hover);
  // Delivered to the button because it has the capture, though the pointer is over no window of
  // ours.
  Input().InjectMouseMove(beyond);
  EXPECT_FALSE(edge.hover);
  EXPECT_EQ(Window::GetCapture(), nullptr);
  EXPECT_TRUE(PixelIs(host, 190, 70, 0x10u, "left-past-the-edge"));

  // Onto another program's window over ours: the display says the pointer left.
  MoveTo(host, Point{191, 70});
  EXPECT_TRUE(edge.hover);
  // (195, 70) is inside the button, so only the display's word says that the pointer left. Until
  // the next move over our windows the layer must answer the desktop for that point.
  const Point covered = host.ClientToScreen(Point{195, 70});
  Input().InjectMouseLeave(covered);
  EXPECT_EQ(Window::WindowFromPoint(covered), Window::GetDesktopWindow());
  EXPECT_FALSE(edge.hover);
  EXPECT_EQ(Window::GetCapture(), nullptr);
  MoveTo(host, Point{100, 100});
  EXPECT_EQ(Window::WindowFromPoint(covered), &edge);  // back over ours

  // Press, drag off, release outside: no click, unlit, the mouse let go.
  MoveTo(host, Point{190, 70});
  Press(host, Point{190, 70});
  // The drag logs a leave but keeps the capture; the release then falls outside the client area,
  // so neither "click" nor a note follows.
  Input().InjectMouseMove(beyond);
  EXPECT_FALSE(edge.hover);
  EXPECT_EQ(Window::GetCapture(), &edge);  // still pressed
  Input().InjectMouseButton(beyond, false);
  EXPECT_EQ(Window::GetCapture(), nullptr);
  EXPECT_TRUE(host.notes.empty());
  EXPECT_TRUE(PixelIs(host, 190, 70, 0x10u, "released-outside"));
  EXPECT_EQ(edge.log,
            (std::vector<std::string>{"enter", "leave", "enter", "leave", "enter", "leave"}));
}

// Counts the leaves the layer sends it.
class LeaveCounter : public Window {
 public:
  int leaves = 0;
  void OnMouseLeave() override { ++leaves; }
};

// A leave is owed once per entry: moves inside a window add none, and once the pointer is off,
// neither does a move farther away. right is entered twice and so counts two, left once.
TEST_F(ControlsTest, MouseLeaveComesOncePerStay) {
  LeaveCounter left, right;
  ASSERT_TRUE(left.CreateChild(&host, 1, Rect{10, 10, 50, 50}, "", kStyleVisible));
  ASSERT_TRUE(right.CreateChild(&host, 2, Rect{60, 10, 100, 50}, "", kStyleVisible));
  MoveTo(host, Point{20, 20});
  MoveTo(host, Point{25, 20});
  EXPECT_EQ(left.leaves, 0);
  MoveTo(host, Point{70, 20});  // to its sibling
  EXPECT_EQ(left.leaves, 1);
  MoveTo(host, Point{75, 20});
  MoveTo(host, Point{80, 80});  // to the parent's background
  EXPECT_EQ(right.leaves, 1);
  MoveTo(host, Point{70, 20});
  Input().InjectMouseLeave(host.ClientToScreen(Point{70, 20}));  // off our windows
  EXPECT_EQ(right.leaves, 2);
  Input().InjectMouseMove(host.ClientToScreen(Point{300, 20}));
  EXPECT_EQ(right.leaves, 2);
  EXPECT_EQ(left.leaves, 1);
}

struct TrackCase {
  const char* name;
  Trackbar::Orientation orientation;
  std::vector<::Key> keys;
  std::vector<std::pair<int, int>> codesAndPositions;  // after each key down
};

// A line is 1 and a page a fifth of the range, so from 50 in 0 to 100 PageDown gives 70. Down and
// right raise the position, up and left lower it.
TEST_F(ControlsTest, TrackbarKeysSendScrollCodes) {
  const std::vector<TrackCase> cases = {
      {"horizontal line",
       Trackbar::Orientation::Horizontal,
       {::Key::Right, ::Key::Left, ::Key::Left},
       {{kScrollLineDown, 51}, {kScrollLineUp, 50}, {kScrollLineUp, 49}}},
      {"vertical line",
       Trackbar::Orientation::Vertical,
       {::Key::Down, ::Key::Up},
       {{kScrollLineDown, 51}, {kScrollLineUp, 50}}},
      {"page",
       Trackbar::Orientation::Horizontal,
       {::Key::PageDown, ::Key::PageUp, ::Key::PageUp},
       {{kScrollPageDown, 70}, {kScrollPageUp, 50}, {kScrollPageUp, 30}}},
      {"ends",
       Trackbar::Orientation::Vertical,
       {::Key::Home, ::Key::End},
       {{kScrollTop, 0}, {kScrollBottom, 100}}},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.notes.clear();
    Trackbar bar(c.orientation);
    const Rect r = c.orientation == Trackbar::Orientation::Horizontal ? Rect{10, 10, 130, 30}
                                                                      : Rect{10, 10, 30, 130};
    ASSERT_TRUE(bar.CreateChild(&host, 1015, r, "", kStyleVisible | kStyleTabStop));
    bar.SetRange(0, 100);
    bar.SetPos(50);
    bar.SetFocus();
    const MessageId msg =
        c.orientation == Trackbar::Orientation::Horizontal ? kMsgHScroll : kMsgVScroll;
    std::vector<Note> want;
    // Each key press yields two notes, the code of the move and then end scroll, both with 0 as
    // their position.
    for (size_t i = 0; i < c.keys.size(); ++i) {
      PressKey(c.keys[i]);
      want.push_back(Note{msg, 1015, c.codesAndPositions[i].first, 0});
      want.push_back(Note{msg, 1015, kScrollEnd, 0});
      EXPECT_EQ(bar.pos(), c.codesAndPositions[i].second);
    }
    EXPECT_EQ(host.notes, want);
    bar.Destroy();
  }
}

class CountedTrackbar : public Trackbar {
 public:
  int paints = 0;

 protected:
  void OnPaint(Canvas& canvas) override {
    ++paints;
    Trackbar::OnPaint(canvas);
  }
};

// A new position repaints the bar only when the thumb moves, and then only the
// bar's own area; a range set without a redraw shows with the next position.
// What the window shows is what a repaint of everything shows.
TEST_F(ControlsTest, ATrackbarRepaintsOnlyItselfAndOnlyWhenItsThumbMoves) {
  CountedTrackbar bar, other;
  ASSERT_TRUE(bar.CreateChild(&host, 1, Rect{10, 10, 130, 30}, "", kStyleVisible));
  ASSERT_TRUE(other.CreateChild(&host, 2, Rect{10, 50, 130, 70}, "", kStyleVisible));
  bar.SetRange(0, 1000);
  bar.SetPos(500);
  // Gets the first paints out of the way, so that the counts below move only for the steps.
  PumpMessages(false);
  // On a bar 120 pixels long with 1000 positions, 500 to 501 is less than an eighth of a pixel and
  // leaves the thumb in place. With the range at 2000, position 500 is a quarter of the way
  // instead of half, so the thumb moves though the position does not.
  struct Step {
    const char* name;
    int rangeMax;  // set without a redraw first when not 0
    int pos;
    bool repaints;
  } steps[] = {
      {"same", 0, 500, false},
      {"same-thumb", 0, 501, false},
      {"moved", 0, 700, true},
      {"moved-back", 0, 500, true},
      {"range-then-same-pos", 2000, 500, true},
      {"same-again", 0, 500, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.rangeMax) bar.SetRange(0, s.rangeMax, false);
    const int before = bar.paints, otherBefore = other.paints;
    bar.SetPos(s.pos, true);
    PumpMessages(false);
    EXPECT_EQ(bar.paints > before, s.repaints);
    EXPECT_EQ(other.paints, otherBefore);
    const Surface shown = host.Snapshot();
    ASSERT_NE(host.native(), nullptr);
    // What was presented after the partial repaint must equal a snapshot, and a snapshot after
    // invalidating the whole host must equal it too.
    ExpectSamePixels(host.native()->PresentedFrame(), shown, s.name);
    host.Invalidate();
    ExpectSamePixels(host.Snapshot(), shown, s.name);
    // Uses up the repaint that Invalidate asked for, which would otherwise count for the next
    // step.
    PumpMessages(false);
  }
  bar.Destroy();
  other.Destroy();
}

// The wheel under the pointer, focused or not: up moves a vertical thumb up
// (toward the minimum) and a horizontal one right, a line a notch, with the
// arrow keys' codes and then end scroll. A disabled bar takes no turn.
TEST_F(ControlsTest, TrackbarWheelMovesByLinesTheWayItTurns) {
  struct Case {
    const char* name;
    Trackbar::Orientation orientation;
    int up, right, line;
    bool enabled;
    int code, pos;  // the first note and the position after it (code -1: no notes)
  };
  // The move is notches times line size in one go: three notches down go from 50 to 53 with a
  // single pair of notes, and one notch at line size 5 reaches 55. A vertical bar ignores a
  // sideways tilt.
  const std::vector<Case> cases = {
      {"vertical up", Trackbar::Orientation::Vertical, 1, 0, 1, true, kScrollLineUp, 49},
      {"vertical down 3", Trackbar::Orientation::Vertical, -3, 0, 1, true, kScrollLineDown, 53},
      {"vertical tilt", Trackbar::Orientation::Vertical, 0, 2, 1, true, -1, 50},
      {"horizontal up", Trackbar::Orientation::Horizontal, 1, 0, 5, true, kScrollLineDown, 55},
      {"horizontal down", Trackbar::Orientation::Horizontal, -2, 0, 1, true, kScrollLineUp, 48},
      {"horizontal tilt", Trackbar::Orientation::Horizontal, 0, -1, 1, true, kScrollLineUp, 49},
      {"disabled", Trackbar::Orientation::Vertical, 1, 0, 1, false, -1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.notes.clear();
    Trackbar bar(c.orientation);
    const bool horizontal = c.orientation == Trackbar::Orientation::Horizontal;
    const Rect r = horizontal ? Rect{10, 10, 130, 30} : Rect{10, 10, 30, 130};
    ASSERT_TRUE(bar.CreateChild(&host, 1016, r, "", kStyleVisible | kStyleTabStop));
    bar.SetRange(0, 100);
    bar.SetPos(50);
    bar.SetLineSize(c.line);
    bar.Enable(c.enabled);
    // The bar was not given the focus; being under the pointer is enough.
    Input().InjectMouseWheel(bar.ClientToScreen(Point{5, 5}), c.up, c.right);
    EXPECT_EQ(bar.pos(), c.pos);
    const MessageId msg = horizontal ? kMsgHScroll : kMsgVScroll;
    if (c.code < 0)
      EXPECT_TRUE(host.notes.empty());
    else
      EXPECT_EQ(host.notes,
                (std::vector<Note>{{msg, 1016, c.code, 0}, {msg, 1016, kScrollEnd, 0}}));
    bar.Destroy();
  }
  // Off the bar the turn goes to the host, which takes none.
  Trackbar bar(Trackbar::Orientation::Vertical);
  ASSERT_TRUE(bar.CreateChild(&host, 1016, Rect{10, 10, 30, 130}, "", kStyleVisible));
  bar.SetPos(50);
  host.notes.clear();
  Input().InjectMouseWheel(host.ClientToScreen(Point{100, 100}), 1, 0);
  EXPECT_EQ(bar.pos(), 50);
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(ControlsTest, TrackbarMouseClicksPageAndDragsTrackTheThumb) {
  Trackbar bar(Trackbar::Orientation::Horizontal);
  ASSERT_TRUE(bar.CreateChild(&host, 1028, Rect{0, 0, 120, 20}, "", kStyleVisible | kStyleTabStop));
  bar.SetRange(0, 400);
  bar.SetPos(200);
  // Click to the right of the thumb: page down, then end scroll.
  Press(bar, Point{110, 10});
  Release(bar, Point{110, 10});
  EXPECT_EQ(bar.pos(), 280);
  ASSERT_EQ(host.notes, (std::vector<Note>{{kMsgHScroll, 1028, kScrollPageDown, 0},
                                           {kMsgHScroll, 1028, kScrollEnd, 0}}));
  host.notes.clear();

  // Drag the thumb to the far left.
  const Rect thumb = bar.ThumbRect();
  const Point grab{(thumb.left + thumb.right) / 2, 10};
  Press(bar, grab);
  MoveTo(bar, Point{grab.x - 30, 10});
  // Read between the two moves because the first tracking note must carry this value; the exact
  // number depends on the thumb's geometry, so only its direction is checked.
  const int mid = bar.pos();
  EXPECT_LT(mid, 280);
  MoveTo(bar, Point{-50, 10});
  EXPECT_EQ(bar.pos(), 0);
  Release(bar, Point{-50, 10});
  // Two tracking notes, the final thumb position and end scroll. The thumb codes carry the
  // position, unlike the page code of the click above, which came with 0.
  ASSERT_EQ(host.notes.size(), 4u);
  EXPECT_EQ(host.notes[0], (Note{kMsgHScroll, 1028, kScrollThumbTrack, mid}));
  EXPECT_EQ(host.notes[1], (Note{kMsgHScroll, 1028, kScrollThumbTrack, 0}));
  EXPECT_EQ(host.notes[2], (Note{kMsgHScroll, 1028, kScrollThumbPosition, 0}));
  EXPECT_EQ(host.notes[3], (Note{kMsgHScroll, 1028, kScrollEnd, 0}));

  // Disabled: nothing.
  host.notes.clear();
  bar.Enable(false);
  Press(bar, Point{110, 10});
  Release(bar, Point{110, 10});
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(ControlsTest, TrackbarHeldOnTheChannelPagesUntilTheThumbPassesThePointer) {
  Trackbar bar(Trackbar::Orientation::Horizontal);
  ASSERT_TRUE(bar.CreateChild(&host, 1028, Rect{0, 0, 200, 20}, "", kStyleVisible | kStyleTabStop));
  bar.SetRange(0, 400);
  bar.SetPos(0);
  // The press pages at once to 80, and the repeats go on to 160, 240 and 320. 240 is still short
  // of 250 and 320 is past it, so paging stops there after four pages.
  const Point pointer{bar.Coordinate(250), 10};
  Press(bar, pointer);
  EXPECT_EQ(bar.pos(), 80);
  // Let the repeat run until the thumb is past the pointer, then a while more.
  EventLoop loop;
  int settledChecks = 0;
  HiddenWindow watch([&](const Message& m) -> LResult {
    // Five ticks at twice the repeat period give about ten periods in which a fifth page would
    // show.
    if (m.id == kMsgTimer && bar.pos() == 320 && ++settledChecks == 5) loop.Quit(0);
    return 0;
  });
  SetTimer(watch.handle(), 1, 2 * Trackbar::kRepeatPeriodMs);
  loop.Run();
  Release(bar, pointer);
  EXPECT_EQ(bar.pos(), 320);
  const Note page{kMsgHScroll, 1028, kScrollPageDown, 0};
  EXPECT_EQ(host.notes,
            (std::vector<Note>{page, page, page, page, {kMsgHScroll, 1028, kScrollEnd, 0}}));
}

TEST_F(ControlsTest, TrackbarRangeTicksAndNegativePositions) {
  Trackbar band(Trackbar::Orientation::Vertical, Trackbar::Ticks::Both);
  ASSERT_TRUE(
      band.CreateChild(&host, 1024, Rect{0, 0, 18, 143}, "", kStyleVisible | kStyleTabStop));
  band.SetRange(-100, 100);
  band.SetTic(0);
  band.SetPos(0);
  EXPECT_EQ(band.tics(), std::vector<int>{0});
  band.SetFocus();
  PressKey(::Key::Home);
  EXPECT_EQ(band.pos(), -100);
  ASSERT_FALSE(host.notes.empty());
  // Home reports no position, so the note says 0 although the bar is at -100.
  EXPECT_EQ(host.notes.front(), (Note{kMsgVScroll, 1024, kScrollTop, 0}));
  // A position outside the range is clamped to the nearest bound.
  band.SetPos(1000);
  EXPECT_EQ(band.pos(), 100);
  // Thumb drags report negative positions intact.
  host.notes.clear();
  band.SetPos(0);
  const Rect t = band.ThumbRect();
  Press(band, Point{9, (t.top + t.bottom) / 2});
  MoveTo(band, Point{9, -20});
  Release(band, Point{9, -20});
  ASSERT_GE(host.notes.size(), 2u);
  EXPECT_EQ(host.notes[host.notes.size() - 2],
            (Note{kMsgVScroll, 1024, kScrollThumbPosition, -100}));
}

TEST_F(ControlsTest, TrackbarPaintsItsLookWithoutAWindowAsItsWindowDoes) {
  struct Case {
    const char* name;
    Trackbar::Orientation orientation;
    Trackbar::Ticks ticks;
    Rect rect;
    int max, pos;
    bool enabled, focused;
  } cases[] = {
      {"position", Trackbar::Orientation::Horizontal, Trackbar::Ticks::None, Rect{4, 6, 124, 24},
       400, 130, false, false},
      {"volume", Trackbar::Orientation::Vertical, Trackbar::Ticks::None, Rect{140, 4, 156, 90}, 100,
       0, true, true},
      {"band", Trackbar::Orientation::Vertical, Trackbar::Ticks::Both, Rect{170, 4, 188, 90}, 100,
       70, true, false},
  };
  for (const Case& c : cases) {
    Trackbar bar(c.orientation, c.ticks);
    ASSERT_TRUE(bar.CreateChild(&host, 1028, c.rect, "", kStyleVisible | kStyleTabStop));
    bar.SetRange(0, c.max);
    bar.SetPos(c.pos);
    bar.SetTic(c.max / 2);
    bar.Enable(c.enabled);
    if (c.focused) bar.SetFocus();
    const Surface& shown = host.Snapshot();
    // Cuts the bar's rectangle out of the host's snapshot, so that its corner lands at (0, 0) as
    // in the surface painted below.
    Surface window = Surface::Create(c.rect.Width(), c.rect.Height()).take();
    for (int y = 0; y < window.height(); ++y)
      for (int x = 0; x < window.width(); ++x)
        window.RowFromTop(y)[x] = shown.PixelFromTop(c.rect.left + x, c.rect.top + y);
    Surface painted = Surface::Create(c.rect.Width(), c.rect.Height()).take();
    Canvas canvas(painted, Point{0, 0}, Region(Rect{0, 0, painted.width(), painted.height()}));
    // The look has to hold all that shows, since Paint gets nothing else: a state left out of it
    // makes the two pictures differ.
    const Trackbar::Look look = bar.CurrentLook();
    EXPECT_EQ(look.focused, c.focused) << c.name;
    Trackbar::Paint(canvas, look);
    ExpectSamePixels(painted, window, c.name);
  }
}

// A disabled trackbar shows nothing that looks draggable: no white channel,
// no raised thumb with its dark edge, no dark tick marks; the same trackbar
// enabled shows all three.
TEST(TrackbarLookTest, ADisabledTrackbarLooksDisabled) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    Trackbar::Look look;
    look.orientation = Trackbar::Orientation::Vertical;
    look.ticks = Trackbar::Ticks::Both;
    look.min = -100;
    look.max = 100;
    look.pos = 30;
    look.tics = {0};
    look.enabled = enabled;
    look.width = 18;
    look.height = 143;
    Surface s = Surface::Create(look.width, look.height).take();
    Canvas canvas(s, Point{0, 0}, Region(Rect{0, 0, s.width(), s.height()}));
    Trackbar::Paint(canvas, look);
    int white = 0, ink = 0;
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) {
        const uint32_t p = s.PixelFromTop(x, y) & 0x00FFFFFFu;
        // White does not count if it is also the lighter shade of the face colour, so that shade
        // cannot pass for a white channel.
        white += p == 0x00FFFFFFu && p != Canvas::Lighter(Canvas::FaceColour());
        ink += p == (Canvas::TextColour() & 0x00FFFFFFu);
      }
    EXPECT_EQ(white > 0, enabled) << white << " white pixels";
    EXPECT_EQ(ink > 0, enabled) << ink << " pixels of the text colour";
  }
}

TEST_F(ControlsTest, CheckBoxTogglesAndNotifies) {
  CheckBox box;
  ASSERT_TRUE(box.CreateChild(&host, 1030, Rect{6, 9, 126, 26}, "Stay On Top",
                              kStyleVisible | kStyleTabStop));
  Press(box, Point{3, 8});
  Release(box, Point{3, 8});
  EXPECT_TRUE(box.checked());
  box.SetFocus();
  PressKey(::Key::Space);
  EXPECT_FALSE(box.checked());
  EXPECT_EQ(host.notes, (std::vector<Note>{{kMsgCommand, 1030, kNotifyClicked, 0},
                                           {kMsgCommand, 1030, kNotifyClicked, 0}}));
}

TEST_F(ControlsTest, ProgressBarFillsWithinA16BitRange) {
  ProgressBar bar;
  ASSERT_TRUE(bar.CreateChild(&host, 1009, Rect{0, 0, 102, 20}, "", kStyleVisible));
  bar.SetRange(0, 50);
  bar.SetPos(25);
  // Two of the 102 pixels are not filled, which leaves 100 to use: 25 of 50 gives 50. A position
  // above the range, 80, fills it without going over.
  EXPECT_EQ(bar.FilledWidth(), 50);
  bar.SetPos(80);
  EXPECT_EQ(bar.FilledWidth(), 100);
  // A bound above 65535 arrives as its low 16 bits.
  bar.SetRange(0, static_cast<uint16_t>(70000));
  EXPECT_EQ(bar.high(), 70000 - 65536);
  bar.SetRange(0, 10);
  bar.SetPos(5);
  EXPECT_TRUE(PixelIs(host, 10, 10, ProgressBar::kBarColour, "half-full"));
  EXPECT_TRUE(PixelIs(host, 90, 10, Canvas::FaceColour(), "half-empty"));
}

// A key whose press moves the focus (it opens a dialog, say) has had its
// effect: the text it types must not land in the field that now has the focus.
class FocusMover : public Window {
 public:
  // Must be set before an 'o' is typed, as OnKeyDown follows the pointer.
  Window* next = nullptr;
  bool WantsKey(const KeyEvent& key) const override { return key.key == Key::Character; }
  // Returning true says the key was used, and by then the focus has already moved to next, so its
  // text arrives while another window has the focus.
  bool OnKeyDown(const KeyEvent& key) override {
    if (key.ch != 'o') return false;
    next->SetFocus();
    return true;
  }
};

TEST(EditBoxTest, TheTextOfAKeyThatMovedTheFocusStaysOutOfTheNewFocus) {
  HostWindow host;
  ASSERT_TRUE(host.Open());
  FocusMover mover;
  EditBox field;
  ASSERT_TRUE(mover.CreateChild(&host, 1, Rect{0, 0, 20, 20}, "", kStyleVisible | kStyleTabStop));
  ASSERT_TRUE(field.CreateChild(&host, 2, Rect{0, 40, 150, 60}, "", kStyleVisible | kStyleTabStop));
  mover.next = &field;
  mover.SetFocus();

  // The press goes to mover and the focus is on field before the text of the same key is due, so
  // that text must be dropped.
  TypeText("o");
  EXPECT_EQ(Input().focus(), &field);
  EXPECT_EQ(field.text(), "");
  // Dropping applies to that one key: the same letter typed with field already focused goes in.
  TypeText("ok/");  // keys pressed in the field type into it, letters or not
  EXPECT_EQ(field.text(), "ok/");
  // Text with no key press behind it must not be mistaken for the text of a key used elsewhere.
  Input().InjectText("\u00e9");  // text without a key (an input method) too
  EXPECT_EQ(field.text(), "ok/\u00e9");
}

}  // namespace
