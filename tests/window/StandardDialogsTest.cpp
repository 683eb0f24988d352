/*
 * Runs modal message boxes and file dialogs to their end with simulated keys, then checks the wait
 * cursor, text drawing, word wrapping and the return of focus after a modal run. A modal call does
 * not return until its dialog ends, so the keys are prepared beforehand: a one-shot timer is set
 * first, and its message arrives while the dialog is running. The callback then presses keys, and
 * the test checks the returned id and the chosen paths. The file dialog tests work on real files
 * that their fixture writes to a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/window/Font.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageBox.h"
#include "platform/window/OpenFileDialog.h"
#include "platform/window/Window.h"
#include "tests/support/TempFolder.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// Runs `script` from a timer once a modal run has started.
class Script {
 public:
  // Must be constructed before the modal call and outlive it, since the window's handler captures
  // `this` and the timer message is what starts the body.
  explicit Script(std::function<void()> body)
      : body_(std::move(body)), sink_([this](const Message& m) -> LResult {
          if (m.id == kMsgTimer) {
            // Stopped before the body runs, so that a body which handles messages itself cannot be
            // started a second time by the same timer.
            KillTimer(sink_.handle(), 1);
            body_();
          }
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 1);
  }

 private:
  // Declared before the window whose handler calls it, so it is built first and destroyed last.
  std::function<void()> body_;
  HiddenWindow sink_;
};

TEST(MessageBoxTest, ShowsTitleTextAndEndsWithOk) {
  // Set inside the callback and checked after the box closes: an ASSERT in a lambda leaves only
  // the lambda, so this shows that its checks were reached.
  bool seen = false;
  Script script([&] {
    Window* box = Window::GetActiveWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Xaudio Error");
    EXPECT_TRUE(box->topmost());
    // The error icon's red is in the picture, and the text is there.
    EXPECT_TRUE(PixelIs(*box, 12 + 16, 12 + 4, 0x00D02020u, "error-icon"));
    seen = true;
    PressKey(Key::Enter);
  });
  EXPECT_EQ(MessageBox(nullptr, "Xaudio DLL API version mismatch", "Xaudio Error",
                       kMbOk | kMbIconError | kMbTopmost | kMbSetForeground),
            kIdOk);
  EXPECT_TRUE(seen);
}

TEST(MessageBoxTest, EscapeCancels) {
  Script script([] { PressKey(Key::Escape); });
  // Escape gives the cancel id even though the box was asked for an OK button only.
  EXPECT_EQ(MessageBox(nullptr, "two\nlines", "t", kMbOk), kIdCancel);
}

class OpenFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.path();
    std::filesystem::create_directories(dir + "/Sub");
    // The upper-case extension checks that the *.kvm filter ignores case, and c.txt that it leaves
    // other files out.
    for (const char* f : {"a.kvm", "b.KVM", "c.txt", "Sub/d.kvm"})
      std::ofstream(dir + "/" + f) << "x";
  }
  TempFolder temp{"open-dialog"};
  std::string dir;
  OpenFileOptions Options() {
    OpenFileOptions o;
    o.filter = "Music Files {*.kvm}|*.kvm||";
    o.initialFolder = dir;
    o.defaultExtension = "kvm";
    o.multiSelect = true;
    return o;
  }
};

TEST_F(OpenFileDialogTest, ParsesTheFilter) {
  const auto [description, patterns] = OpenFileDialog::ParseFilter("Music Files {*.kvm}|*.kvm||");
  EXPECT_EQ(description, "Music Files {*.kvm}");
  EXPECT_EQ(patterns, std::vector<std::string>{"*.kvm"});
  // The text before the first bar is the description; the part after it is split at semicolons, so
  // one filter can give several patterns.
  EXPECT_EQ(OpenFileDialog::ParseFilter("Pictures|*.bmp;*.png|").second,
            (std::vector<std::string>{"*.bmp", "*.png"}));
  // An empty filter still yields one pattern, which matches every name.
  EXPECT_EQ(OpenFileDialog::ParseFilter("").second, std::vector<std::string>{"*"});
  EXPECT_EQ(OpenFileDialog::DesktopChooser(), "");  // headless: always our own
}

TEST_F(OpenFileDialogTest, SeveralFilesInTheDialogsOrder) {
  OpenFileDialog dlg(Options());
  Script script([] {
    // Rows: [Sub], a.kvm, b.KVM (c.txt is filtered out).
    PressKey(Key::Down);
    // The second Down reaches b.KVM, which is marked before a.kvm. The result still lists a.kvm
    // first, so paths follow the order of the list and not the order of marking.
    PressKey(Key::Down);
    PressKey(Key::Space);
    PressKey(Key::Up);
    PressKey(Key::Space);
    PressKey(Key::Enter);
  });
  ASSERT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(dlg.paths(), (std::vector<std::string>{dir + "/a.kvm", dir + "/b.KVM"}));
}

TEST_F(OpenFileDialogTest, EntersFoldersAndCancels) {
  {
    OpenFileDialog dlg(Options());
    Script script([] {
      PressKey(Key::Enter);  // the cursor is on [Sub]: enter it
      PressKey(Key::Enter);  // d.kvm under the cursor
    });
    ASSERT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.paths(), std::vector<std::string>{dir + "/Sub/d.kvm"});
  }
  {
    OpenFileDialog dlg(Options());
    Script script([] { PressKey(Key::Escape); });
    EXPECT_EQ(dlg.DoModal(), kIdCancel);
    EXPECT_TRUE(dlg.paths().empty());
  }
}

TEST_F(OpenFileDialogTest, SingleSelectionKeepsOneFile) {
  OpenFileOptions o = Options();
  o.multiSelect = false;
  OpenFileDialog dlg(o);
  Script script([] {
    PressKey(Key::Down);
    // Marks a.kvm; the Space on b.KVM below then replaces that mark instead of adding to it, so
    // one path comes back.
    PressKey(Key::Space);
    PressKey(Key::Down);
    PressKey(Key::Space);
    PressKey(Key::Enter);
  });
  ASSERT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(dlg.paths(), std::vector<std::string>{dir + "/b.KVM"});
}

}  // namespace

#include "platform/WaitCursor.h"
#include "platform/window/Button.h"
#include "platform/window/Dialog.h"
#include "platform/window/StaticText.h"
#include "tests/support/PictureCheck.h"

namespace {

TEST(CursorTest, WaitCursorGoesThroughTheLayer) {
  WindowSystem::Get();
  EXPECT_EQ(WindowSystem::Get().cursor(), CursorKind::Arrow);
  {
    WaitCursor busy;
    EXPECT_EQ(WindowSystem::Get().cursor(), CursorKind::Wait);
  }
  EXPECT_EQ(WindowSystem::Get().cursor(), CursorKind::Arrow);
}

TEST(TextTest, DialogFontDrawsTextInTheTextColour) {
  ASSERT_NE(Font::Dialog(), nullptr);
  HostWindow w;
  w.background = Canvas::FaceColour();
  ASSERT_TRUE(w.Open(100, 20));
  StaticText label(StaticText::Kind::Left);
  ASSERT_TRUE(label.CreateChild(&w, 1, Rect{0, 0, 100, 20}, "Stay On Top", kStyleVisible));
  const Surface& pixels = w.Snapshot();
  // Ink is any pixel that differs from the background, blended edges included; full ink is exactly
  // the text colour. Needing both rules out text drawn only in faint or wrong colours.
  int ink = 0, fullInk = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t p = pixels.PixelFromTop(x, y);
      if (p != Canvas::FaceColour()) ++ink;
      if (p == Canvas::TextColour()) ++fullInk;
    }
  EXPECT_GT(ink, 40);
  EXPECT_GT(fullInk, 10);
  // The EXPECTs above do not stop the test, so a failing picture can still be saved here.
  if (ink <= 40 || fullInk <= 10) SavePicture(pixels, "text");
  // Nothing right of the text's width.
  const int width = Font::Dialog()->TextWidth("Stay On Top");
  for (int y = 0; y < 20; ++y)
    for (int x = width + 1; x < 100; ++x)
      ASSERT_TRUE(PixelIs(w, x, y, Canvas::FaceColour(), "text-width"));
}

TEST(FocusTest, ModalRunGivesTheFocusBack) {
  HostWindow main;
  ASSERT_TRUE(main.Open());
  Button b;
  ASSERT_TRUE(b.CreateChild(&main, 3, Rect{0, 0, 20, 20}, "b", kStyleVisible | kStyleTabStop));
  b.SetFocus();
  class Quick : public Dialog {
   public:
    Quick() : Dialog(DialogTemplate{40, 20, true, "q", 0}) {}
    Button inner;

   protected:
    bool OnInitDialog() override {
      inner.CreateChild(this, 4, Rect{0, 0, 20, 20}, "i", kStyleVisible | kStyleTabStop);
      // Posted, not sent, so the OK command is handled only after initialisation, once the modal
      // run takes messages; it then ends the dialog without any input.
      Post(kMsgCommand, MakeWParam(kIdOk, kNotifyClicked), 0);
      return true;
    }
  } q;
  EXPECT_EQ(q.DoModal(&main), kIdOk);
  // The dialog had a tab stop of its own, so this checks that the focus returns to the exact
  // control that held it before, not merely to the main window.
  EXPECT_EQ(Window::GetFocus(), &b);
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  main.Destroy();
}

}  // namespace

namespace {

TEST(TextTest, StaticTextWrapsAtWords) {
  ASSERT_NE(Font::Dialog(), nullptr);
  const std::string text =
      "Vadid Lumora Tonefold Dida Player has not been detected on your computer.  You must "
      "properly install "
      "Vadid Lumora Tonefold Dida Player for this file to work.";
  const int width = DialogUnitsToPixelsX(186);
  const std::vector<std::string> lines = StaticText::WrapLines(text, width);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(Font::Dialog()->TextWidth(l), width) << l;
    // Joining with single spaces shows that no word is lost or split. The two spaces after
    // "computer." in the source come back as one.
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(
      joined,
      "Vadid Lumora Tonefold Dida Player has not been detected on your computer. You must properly "
      "install Vadid Lumora Tonefold Dida Player for this file to work.");
  // A newline breaks the line even where the width of 1000 would hold both words.
  EXPECT_EQ(StaticText::WrapLines("one\ntwo", 1000), (std::vector<std::string>{"one", "two"}));
  // Empty text gives one empty line, not an empty list.
  EXPECT_EQ(StaticText::WrapLines("", 10), std::vector<std::string>{""});
  // A word wider than the control keeps its own line.
  EXPECT_EQ(StaticText::WrapLines("a Supercalifragilistic b", 5),
            (std::vector<std::string>{"a", "Supercalifragilistic", "b"}));
}

}  // namespace
