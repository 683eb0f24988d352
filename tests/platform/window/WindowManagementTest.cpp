#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/Trackbar.h"
#include "tests/support/WindowTestSupport.h"

namespace {

constexpr MessageId kMsgScript = kMsgUser + 7;
constexpr int kActionId = 50;
constexpr int kSliderId = 60;

// A dialog as the player has them: OK, a button whose click runs `onAction`
// (a nested dialog, say) and a trackbar; `script` runs once it is up.
class PanelDialog : public Dialog {
 public:
  PanelDialog(const char* title, int w = 160, int h = 100)
      : Dialog(DialogTemplate{w, h, false, title, kStyleCaption}) {}
  std::function<void(PanelDialog&)> script;
  std::function<void(PanelDialog&)> onAction;
  std::vector<int> commands;
  std::vector<int> scrolls;
  Button ok, action;
  Trackbar slider;

 protected:
  bool OnInitDialog() override {
    const Rect c = ClientRect();
    ok.CreateChild(this, kIdOk, Rect{10, c.bottom - 30, 70, c.bottom - 8}, "OK",
                   kStyleVisible | kStyleTabStop);
    action.CreateChild(this, kActionId,
                       Rect{c.right - 70, c.bottom - 30, c.right - 10, c.bottom - 8}, "&More",
                       kStyleVisible | kStyleTabStop);
    slider.CreateChild(this, kSliderId, Rect{10, 10, c.right - 10, 34}, "",
                       kStyleVisible | kStyleTabStop);
    slider.SetRange(0, 100);
    slider.SetPos(0);
    if (script) Post(kMsgScript);
    return true;
  }
  LResult WindowProc(const Message& m) override {
    if (m.id == kMsgScript) {
      if (script) script(*this);
      return 0;
    }
    return Dialog::WindowProc(m);
  }
  bool OnCommand(int id, int code, Window* control) override {
    commands.push_back(id);
    if (id == kActionId && onAction) {
      onAction(*this);
      return true;
    }
    return Dialog::OnCommand(id, code, control);
  }
  void OnHScroll(int code, int, Window*) override { scrolls.push_back(code); }
};

Point Centre(const Window& w) {
  const Rect r = w.ScreenRect();
  return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The main window at 100,100 (200 x 150), active, the program's main window;
// its background drags it, as the player's skin does.
class WindowManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main.Open(200, 150, Point{100, 100}));
    main.hit = HitTest::Caption;
    Input().SetMainWindow(&main);
    Input().SetActiveWindow(&main);
  }
  void TearDown() override {
    main.Destroy();
    Input().SetMainWindow(nullptr);
    Input().InjectMouseButton(Point{0, 0}, false);
  }
  HostWindow main;
};

TEST_F(WindowManagementTest, ClickOnAModalDialogOverATopmostOwnerReachesTheDialog) {
  main.SetTopmost(true);
  PanelDialog d("dialog");
  bool dragged = true;
  d.script = [&](PanelDialog& self) {
    Input().InjectClick(self.ok, Point{5, 5});
    dragged = Input().dragging();
    if (self.commands.empty()) self.EndDialog(-7);  // the click went elsewhere
  };
  EXPECT_EQ(d.DoModal(&main), kIdOk);
  EXPECT_FALSE(dragged);
}

TEST_F(WindowManagementTest, SliderOfAModelessDialogOverATopmostOwnerTakesTheClick) {
  main.SetTopmost(true);
  PanelDialog eq("eq");
  ASSERT_TRUE(eq.CreateModeless(&main));
  const Rect before = main.rect();
  // Right of the thumb: a page step, not a drag of the main window.
  Press(eq.slider, Point{130, 12});
  EXPECT_FALSE(Input().dragging());
  Release(eq.slider, Point{130, 12});
  EXPECT_EQ(main.rect(), before);
  EXPECT_EQ(eq.scrolls, (std::vector<int>{kScrollPageDown, kScrollEnd}));
  // Bringing the owner forward brings what it owns along, above it.
  main.BringToFront();
  EXPECT_EQ(Window::WindowFromPoint(eq.slider.ClientToScreen(Point{130, 12})), &eq.slider);
  eq.Destroy();
}

struct StackCase {
  const char* name;
  bool ownerTopmost;
  bool otherTopmost;
  bool raiseOwner;  // the owner is brought forward after the other window came
  bool ownedOnTop;  // else the other window is at the shared point
};

TEST_F(WindowManagementTest, OwnedWindowsStackAboveTheirOwnerInTheirOwnersBand) {
  const std::vector<StackCase> cases = {
      {"both normal, other newer", false, false, false, false},
      {"both normal, owner raised", false, false, true, true},
      {"topmost owner over a newer normal window", true, false, false, true},
      {"topmost other over a normal owner", false, true, true, false},
      {"both topmost, other newer", true, true, false, false},
      {"both topmost, owner raised", true, true, true, true},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    main.SetTopmost(c.ownerTopmost);
    PanelDialog owned("owned");
    ASSERT_TRUE(owned.CreateModeless(&main));
    EXPECT_EQ(owned.InTopmostBand(), c.ownerTopmost);
    HostWindow other;
    ASSERT_TRUE(other.Open(60, 60, Centre(main)));
    other.SetTopmost(c.otherTopmost);
    if (c.raiseOwner) main.BringToFront();
    Window* top = Window::WindowFromPoint(Point{Centre(main).x + 5, Centre(main).y + 5});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->TopLevel(), c.ownedOnTop ? static_cast<Window*>(&owned) : &other);
    // The layer's order keeps every owned window above its owner.
    const std::vector<Window*>& order = Input().topLevels();
    const auto at = [&](Window* w) { return std::find(order.begin(), order.end(), w); };
    EXPECT_LT(at(&main), at(&owned));
    other.Destroy();
    owned.Destroy();
  }
  main.SetTopmost(false);
}

TEST_F(WindowManagementTest, SetTopmostTakesTheOwnedWindowsAlong) {
  PanelDialog eq("eq");
  ASSERT_TRUE(eq.CreateModeless(&main));
  HostWindow other;  // a newer window over both
  ASSERT_TRUE(other.Open(60, 60, Centre(eq)));
  EXPECT_EQ(Window::WindowFromPoint(Centre(eq))->TopLevel(), &other);
  main.SetTopmost(true);
  EXPECT_TRUE(eq.InTopmostBand());
  EXPECT_EQ(Window::WindowFromPoint(Centre(eq))->TopLevel(), &eq);
  main.SetTopmost(false);
  EXPECT_FALSE(eq.InTopmostBand());
  other.Destroy();
  eq.Destroy();
}

TEST_F(WindowManagementTest, ModalOpenedFromAModalIsOwnedByItAndEverythingBelowIsDisabled) {
  PanelDialog eq("eq");
  ASSERT_TRUE(eq.CreateModeless(&main));
  main.BringToFront();  // the options come from the main window
  PanelDialog options("options");
  bool warned = false;
  options.onAction = [&](PanelDialog& o) {
    PanelDialog warning("warning", 140, 70);
    warning.script = [&](PanelDialog& w) {
      warned = true;
      EXPECT_EQ(w.owner(), &o);
      EXPECT_EQ(Centre(w), Centre(o));
      EXPECT_FALSE(o.enabled());
      EXPECT_FALSE(main.enabled());
      EXPECT_FALSE(eq.enabled());
      EXPECT_TRUE(w.enabled());
      // The options dialog's OK shows below the warning; a click there is refused.
      Input().InjectClick(o.ok, Point{5, 18});
      EXPECT_TRUE(o.created());
      w.EndDialog(kIdOk);
    };
    EXPECT_EQ(warning.DoModal(), kIdOk);
    EXPECT_TRUE(o.enabled());
    EXPECT_FALSE(main.enabled());
    EXPECT_FALSE(eq.enabled());
    EXPECT_EQ(Window::GetActiveWindow(), &o);
  };
  options.script = [&](PanelDialog& o) {
    Input().InjectClick(o.action, Point{5, 5});
    if (o.modal() && o.created()) o.EndDialog(kIdCancel);
  };
  EXPECT_EQ(options.DoModal(), kIdCancel);  // not OK: the refused click did not end it
  EXPECT_TRUE(warned);
  EXPECT_EQ(options.commands, std::vector<int>{kActionId});
  EXPECT_TRUE(main.enabled());
  EXPECT_TRUE(eq.enabled());
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  eq.Destroy();
}

TEST_F(WindowManagementTest, KeysGoToTheFocusOfTheActiveWindow) {
  Button mainButton;
  ASSERT_TRUE(
      mainButton.CreateChild(&main, 5, Rect{150, 5, 195, 25}, "b", kStyleVisible | kStyleTabStop));
  mainButton.SetFocus();
  PanelDialog eq("eq");
  ASSERT_TRUE(eq.CreateModeless(&main));
  eq.slider.SetFocus();
  EXPECT_EQ(Window::GetActiveWindow(), &eq);

  // Clicking the main window makes it active, with its own focus back.
  Input().InjectClick(main, Point{5, 5});
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  EXPECT_EQ(Window::GetFocus(), &mainButton);
  PressKey(Key::Escape);
  EXPECT_TRUE(eq.created());
  EXPECT_TRUE(eq.commands.empty());
  ASSERT_FALSE(main.notes.empty());
  EXPECT_EQ(main.notes.back(), (HostWindow::Note{kMsgCommand, kIdCancel, kNotifyClicked, 0}));

  // Back to the dialog: its slider has the focus and takes the arrows.
  Input().InjectClick(eq, Point{5, 50});
  EXPECT_EQ(Window::GetActiveWindow(), &eq);
  EXPECT_EQ(Window::GetFocus(), &eq.slider);
  PressKey(Key::Right);
  EXPECT_EQ(eq.slider.pos(), 1);

  // Closing the active dialog hands the keys back to its owner's focus.
  PressKey(Key::Escape);
  EXPECT_FALSE(eq.created());
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  EXPECT_EQ(Window::GetFocus(), &mainButton);
}

TEST_F(WindowManagementTest, HidingTheActiveWindowActivatesItsOwner) {
  PanelDialog eq("eq");
  ASSERT_TRUE(eq.CreateModeless(&main));
  EXPECT_EQ(Window::GetActiveWindow(), &eq);
  eq.Show(false);
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  eq.Destroy();
}

// A top-level window that notes each time it is told it became active or not.
class ActivationLog : public HostWindow {
 public:
  std::vector<bool> told;

 protected:
  void OnActivate(bool active) override { told.push_back(active); }
};

TEST_F(WindowManagementTest, WindowsAreToldWhenTheyBecomeActiveAndWhenTheyStop) {
  ActivationLog a, b;
  ASSERT_TRUE(a.Open(80, 60, Point{400, 100}));
  ASSERT_TRUE(b.Open(80, 60, Point{400, 200}));
  Input().SetActiveWindow(&a);
  a.told.clear(), b.told.clear();
  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<bool> toldA, toldB;
  };
  const std::vector<Step> steps = {
      {"another window activated", [&] { Input().SetActiveWindow(&b); }, {false}, {true}},
      {"the active one again", [&] { Input().SetActiveWindow(&b); }, {}, {}},
      {"the active one hidden", [&] { b.Show(false); }, {true}, {false}},
      {"another program active", [&] { Input().SetActiveWindow(nullptr); }, {false}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(a.told, step.toldA);
    EXPECT_EQ(b.told, step.toldB);
    a.told.clear(), b.told.clear();
  }
  a.Destroy();
  b.Destroy();
}

TEST_F(WindowManagementTest, StaleMoveReportsKeepThePositionTheLayerSet) {
  // A second window right of the main one, where the false reports would put it.
  HostWindow second;
  ASSERT_TRUE(second.Open(80, 60, Point{390, 285}));
  Button target;
  ASSERT_TRUE(target.CreateChild(&second, 1, Rect{0, 0, 80, 60}, "t", kStyleVisible));
  main.SetTopmost(true);
  // What applying a skin does, and what SDL then reported.
  main.Show(false);
  main.SetSize(280, 180);
  main.Show(true);
  Input().InjectWindowMoved(main, Point{-900, -900});
  Input().InjectWindowMoved(main, Point{200, 200});
  EXPECT_EQ(main.rect(), (Rect{100, 100, 380, 280}));
  EXPECT_EQ(Window::WindowFromPoint(Point{400, 290}), &target);
  Input().InjectClick(target, Point{10, 5});
  EXPECT_EQ(second.notes, (std::vector<HostWindow::Note>{{kMsgCommand, 1, kNotifyClicked, 0}}));
  // Centring uses the true rectangle too.
  PanelDialog d("centred");
  d.script = [&](PanelDialog& self) {
    EXPECT_EQ(Centre(self), Centre(main));
    self.EndDialog(kIdOk);
  };
  EXPECT_EQ(d.DoModal(&main), kIdOk);
  second.Destroy();
}

TEST(UiThreadDeathTest, CallsFromAnotherThreadEndTheProgramWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HostWindow w;
        w.Open();
        std::thread([&] { w.SetText("from a worker"); }).join();
      },
      "belongs to the user-interface thread");
  EXPECT_DEATH(
      {
        HiddenWindow sink([](const Message&) -> LResult { return 0; });
        EventLoop loop;
        std::thread([&] { loop.Quit(1); }).join();
      },
      "belongs to the user-interface thread");
}

}  // namespace
