/*
 * Runs dialogs through real message loops on the test's own thread and drives them mostly from
 * inside, since DoModal does not return until something ends the dialog. TestDialog posts itself a
 * message while initialising; when a loop dispatches it, the test's script presses keys or clicks,
 * and an EndDialog from the script or from a command supplies DoModal's result. The nested case is
 * paced by timers instead: the main window's first tick opens a second dialog, which waits until
 * both windows have ticked often enough.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/window/Button.h"
#include "platform/window/CheckBox.h"
#include "platform/window/Dialog.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/Trackbar.h"
#include "tests/support/WindowTestSupport.h"

namespace {

constexpr MessageId kMsgScript = kMsgUser + 1;
constexpr uint32_t kTimerId = 1861;

// A dialog with three buttons, a check box and a trackbar; `script` runs
// inside its modal loop (posted from OnInitDialog).
class TestDialog : public Dialog {
 public:
  TestDialog() : Dialog(DialogTemplate{88, 71, true, "test", kStyleBorder}) {}
  std::function<void(TestDialog&)> script;
  // Ids in order of arrival, recorded before the base class acts on them, so a command that ends
  // the dialog is listed too.
  std::vector<int> commands;
  Button open, pause{Button::Kind::OwnerDraw}, hidden;
  CheckBox check;
  Trackbar bar;
  Button disabled;

 protected:
  // Creation order matches the tab order the first test expects: 1860, 1031, 1030, 1015, with 9
  // left out for lacking kStyleVisible and 10 for being disabled.
  bool OnInitDialog() override {
    open.CreateChild(this, 1860, UnitsToPixels(4, 4, 30, 12), "OPEN",
                     kStyleVisible | kStyleTabStop);
    pause.CreateChild(this, 1031, UnitsToPixels(40, 4, 30, 12), "&c",
                      kStyleVisible | kStyleTabStop);
    hidden.CreateChild(this, 9, UnitsToPixels(4, 20, 30, 12), "&h", kStyleTabStop);
    disabled.CreateChild(this, 10, UnitsToPixels(40, 20, 30, 12), "&d",
                         kStyleVisible | kStyleTabStop | kStyleDisabled);
    check.CreateChild(this, 1030, UnitsToPixels(4, 36, 80, 10), "Stay On &Top",
                      kStyleVisible | kStyleTabStop);
    bar.CreateChild(this, 1015, UnitsToPixels(4, 50, 80, 12), "", kStyleVisible | kStyleTabStop);
    // Posted, not called, so the script runs only after initialisation has returned and a loop is
    // dispatching.
    Post(kMsgScript);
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
    return Dialog::OnCommand(id, code, control);
  }
};

TEST(DialogTest, TabOrderSkipsHiddenAndDisabledControlsBothWays) {
  TestDialog d;
  std::vector<int> order;
  d.script = [&](TestDialog& self) {
    order.push_back(Window::GetFocus()->id());  // the first tab stop has the focus
    // From 1860 four tabs reach 1031, 1030 and 1015, then wrap to 1860; the backward tab after
    // them wraps the other way, to 1015.
    for (int i = 0; i < 4; ++i) {
      PressKey(Key::Tab);
      order.push_back(Window::GetFocus()->id());
    }
    PressKey(Key::Tab, true);
    order.push_back(Window::GetFocus()->id());
    self.EndDialog(77);
  };
  EXPECT_EQ(d.DoModal(), 77);
  EXPECT_EQ(order, (std::vector<int>{1860, 1031, 1030, 1015, 1860, 1015}));
  EXPECT_FALSE(d.created());
}

// One row of the table: the keys to press, the value DoModal must return, and the exact list of
// command ids seen on the way. A row whose keys end nothing must call EndDialog itself.
struct KeyCase {
  const char* name;
  std::function<void(TestDialog&)> keys;
  int result;
  std::vector<int> commands;
};

TEST(DialogTest, KeyboardInterface) {
  const std::vector<KeyCase> cases = {
      {"Enter on an owner-drawn button is OK",
       [](TestDialog& d) {
         // The owner-drawn button does not take Enter as its own click: kIdOk arrives instead of
         // 1031, and its default handling ends the dialog.
         d.pause.SetFocus();
         PressKey(Key::Enter);
       },
       kIdOk,
       {kIdOk}},
      {"Enter on a push button clicks it",
       [](TestDialog& d) {
         d.open.SetFocus();
         PressKey(Key::Enter);
         d.EndDialog(5);
       },
       5,
       {1860}},
      {"Esc is Cancel", [](TestDialog&) { PressKey(Key::Escape); }, kIdCancel, {kIdCancel}},
      {"mnemonic clicks",
       [](TestDialog& d) {
         TypeChar('c');
         d.EndDialog(5);
       },
       5,
       {1031}},
      {"mnemonic of a check box toggles it",
       [](TestDialog& d) {
         // Matches the T marked in "Stay On &Top", so case is ignored; the toggle also reports
         // 1030 as a command.
         TypeChar('t');
         EXPECT_TRUE(d.check.checked());
         d.EndDialog(5);
       },
       5,
       {1030}},
      {"hidden and disabled controls have no mnemonic",
       [](TestDialog& d) {
         TypeChar('h');
         TypeChar('d');
         d.EndDialog(5);
       },
       5,
       {}},
      {"a focused trackbar takes the arrows",
       [](TestDialog& d) {
         d.bar.SetRange(0, 10);
         d.bar.SetFocus();
         PressKey(Key::Right);
         PressKey(Key::PageDown);
         // Both keys together take the bar to 3, and the focus check shows that the arrow was not
         // used to move to another control.
         EXPECT_EQ(d.bar.pos(), 3);
         EXPECT_EQ(Window::GetFocus(), &d.bar);
         d.EndDialog(5);
       },
       5,
       {}},
      {"the close box is Cancel", [](TestDialog& d) { d.Post(kMsgClose); }, kIdCancel, {kIdCancel}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog d;
    d.script = c.keys;
    EXPECT_EQ(d.DoModal(), c.result);
    EXPECT_EQ(d.commands, c.commands);
  }
}

// The main window: its animation timer runs a nested loading dialog from its
// first tick, like a mix load, while an engine thread posts notifications.
class MainWindow : public Dialog {
 public:
  MainWindow() : Dialog(DialogTemplate{200, 100, false, "main", 0}) {}
  int ticks = 0;
  int ticksDuringModal = 0;
  int notesDuringModal = 0;
  int modalResult = -5;
  int buttonClicks = 0;
  HiddenWindow engineSink;
  Button button;

 protected:
  bool OnInitDialog() override;
  void OnTimer(uint32_t id) override;
  bool OnCommand(int id, int code, Window* control) override {
    if (id == 3) ++buttonClicks;
    return Dialog::OnCommand(id, code, control);
  }
};

class LoadingDialog : public Dialog {
 public:
  explicit LoadingDialog(MainWindow& main)
      : Dialog(DialogTemplate{149, 14, true, "Loading Song...", 0}), main_(main) {}
  int ticks = 0;

 protected:
  bool OnInitDialog() override {
    SetTimer(kTimerId, 5);
    return true;
  }
  void OnTimer(uint32_t id) override {
    if (id != kTimerId) return;
    if (ticks == 0) {
      // Input for the owner is refused while the dialog runs.
      Input().InjectClick(main_.button, Point{2, 2});
      // The handle is read here and copied, so the thread touches no window object; joining at
      // once means all three notifications are queued before this tick returns.
      std::thread([h = main_.engineSink.handle()] {
        for (int i = 0; i < 3; ++i) PostMessage(h, kMsgEngineNotifyFirst + i);
      }).join();
    }
    // Run until the owner's own timer has ticked a few times meanwhile.
    if (++ticks >= 4 && main_.ticks >= 4) {
      // Main stood at 1 tick when this dialog opened, so waiting for 4 guarantees the 3 ticks the
      // test demands.
      KillTimer(kTimerId);
      EndDialog(0);
    }
  }

 private:
  MainWindow& main_;
};

bool MainWindow::OnInitDialog() {
  engineSink = HiddenWindow([this](const Message& m) -> LResult {
    // The dialog opens in the first tick, so ticks > 0 leaves out anything delivered earlier.
    if (IsEngineNotification(m.id) && ticks > 0) ++notesDuringModal;
    return 0;
  });
  button.CreateChild(this, 3, Rect{0, 0, 20, 20}, "b", kStyleVisible);
  SetTimer(kTimerId, 3);
  return true;
}

void MainWindow::OnTimer(uint32_t id) {
  if (id != kTimerId) return;
  // Re-entered while DoModal below is still running inside the first tick: later ticks are counted
  // and return here, so only one loading dialog opens.
  if (++ticks != 1) return;
  LoadingDialog loading(*this);
  const int before = ticks;
  modalResult = loading.DoModal();  // owned by the main window
  ticksDuringModal = ticks - before;
  KillTimer(kTimerId);
  EndDialog(kIdOk);
}

TEST(DialogTest, NestedModalLoopKeepsTheOwnersTimerAndNotificationsGoing) {
  MainWindow main;
  EXPECT_EQ(main.DoModal(), kIdOk);
  EXPECT_EQ(main.modalResult, 0);
  EXPECT_GE(main.ticksDuringModal, 3);
  EXPECT_EQ(main.notesDuringModal, 3);
  EXPECT_EQ(main.buttonClicks, 0);
  EXPECT_EQ(WindowSystem::Get().mainWindow(), nullptr);
}

TEST(DialogTest, ModelessDialogLivesBesideItsOwnerUntilEnded) {
  HostWindow main;
  ASSERT_TRUE(main.Open());
  TestDialog eq;
  ASSERT_TRUE(eq.CreateModeless(&main));
  EXPECT_TRUE(eq.created());
  EXPECT_TRUE(eq.visible());
  EXPECT_EQ(eq.owner(), &main);
  EXPECT_TRUE(main.enabled());
  PumpMessages(false);  // runs its script (none): nothing ends it
  EXPECT_TRUE(eq.created());
  // With no modal loop to unwind, the dialog is gone as soon as EndDialog returns.
  eq.EndDialog(kIdOk);
  EXPECT_FALSE(eq.created());
  main.Destroy();
}

TEST(DialogTest, EndDuringInitialisationSkipsTheLoop) {
  class Refusing : public Dialog {
   public:
    Refusing() : Dialog(DialogTemplate{10, 10, true, "", 0}) {}

   protected:
    bool OnInitDialog() override {
      // Nothing else here would end the dialog, so DoModal returning 0 shows that this early end
      // is honoured.
      EndDialog(0);
      return true;
    }
  } d;
  EXPECT_EQ(d.DoModal(), 0);
  EXPECT_FALSE(d.created());
}

}  // namespace

namespace {

// A button that opens a modal dialog from inside its release handling, before
// its own default processing lets the mouse go (as skinned buttons do).
class OpensDialogButton : public Button {
 public:
  int dialogClicks = 0;
  // The dialog runs from start to finish inside this call, and the base class handles the release
  // only afterwards; the mouse must therefore be free for the dialog while the button has yet to
  // finish its click.
  void OnLButtonUp(Point p, unsigned keys) override {
    if (ClientRect().Contains(p.x, p.y)) {
      TestDialog options;
      options.script = [this](TestDialog& d) {
        EXPECT_EQ(Window::GetCapture(), nullptr);
        Input().InjectClick(d.open, Point{3, 3});
        // The click on open has already been handled by now, adding 1860 to the commands, which
        // makes this 1.
        dialogClicks = static_cast<int>(d.commands.size());
        d.EndDialog(kIdOk);
      };
      EXPECT_EQ(options.DoModal(), kIdOk);
    }
    Button::OnLButtonUp(p, keys);
  }
};

TEST(DialogTest, ModalDialogFromAButtonReleaseGetsTheMouse) {
  HostWindow main;
  ASSERT_TRUE(main.Open());
  Input().SetActiveWindow(&main);
  OpensDialogButton opt;
  ASSERT_TRUE(
      opt.CreateChild(&main, 1866, Rect{10, 10, 40, 30}, "OPT", kStyleVisible | kStyleTabStop));
  Input().InjectClick(opt, Point{5, 5});
  EXPECT_EQ(opt.dialogClicks, 1);
  EXPECT_EQ(Window::GetCapture(), nullptr);
  main.Destroy();
}

}  // namespace
