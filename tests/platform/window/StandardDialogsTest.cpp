/*
 * Drives message boxes, the open-file dialog and a small modal dialog through injected key
 * presses, and checks the text and cursor code they rely on. A modal call does not return until
 * something ends it, so a test declares its Script first, then makes the call; the script's
 * function acts while the call is running, and the result is checked after it returns. The
 * open-file tests share a fixture that lays out a small folder tree, and the keys they press
 * depend on the order of the rows in it. Some of them also change environment variables, which
 * hold for the whole process and not just for one dialog.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/window/Font.h"
#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageBox.h"
#include "platform/window/OpenFileDialog.h"
#include "platform/window/Window.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowTestSupport.h"

namespace {

TEST(MessageBoxTest, ShowsTitleTextAndEndsWithOk) {
  // An ASSERT inside the lambda returns only from the lambda, so this flag, set after the checks,
  // shows that the script got past them.
  bool seen = false;
  Script script([&] {
    Window* box = Window::GetActiveWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Xaudio Error");
    EXPECT_TRUE(box->topmost());
    // The error icon's red is in the picture, and the text is there.
    EXPECT_TRUE(PixelIs(*box, 12 + 16, 12 + 4, 0x00D02020u, "error-icon"));
    seen = true;
    // Ends the modal call below, which would otherwise keep waiting; Enter gives the same result
    // as the OK button.
    PressKey(Key::Enter);
  });
  EXPECT_EQ(MessageBox(nullptr, "Xaudio DLL API version mismatch", "Xaudio Error",
                       kMbOk | kMbIconError | kMbTopmost | kMbSetForeground),
            kIdOk);
  EXPECT_TRUE(seen);
}

// Escape yields kIdCancel even though the box was opened with kMbOk alone, so callers cannot take
// kIdOk for granted.
TEST(MessageBoxTest, EscapeCancels) {
  Script script([] { PressKey(Key::Escape); });
  EXPECT_EQ(MessageBox(nullptr, "two\nlines", "t", kMbOk), kIdCancel);
}

// From the name field, where the own dialog starts with the focus, back to
// the list (the Tab order is Up, Home, list, name, Open, Cancel).
void ToList() {
  // The second argument holds Shift, so Tab steps back one place in the order, from name to list.
  PressKey(Key::Tab, true);
}

// Gives each test a fresh folder with two music files, one of them with an upper-case extension, a
// text file the filter hides, and a sub-folder holding one more music file.
class OpenFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The listed folder and a home beside it, both inside the test's own folder.
    dir = temp / "dir";
    // Only the path is set here; the tests that need the home folder create it themselves.
    home = temp / "home";
    // Creates the listed folder along with Sub, so the files below can be written straight away.
    std::filesystem::create_directories(dir + "/Sub");
    for (const char* f : {"a.kvm", "b.KVM", "c.txt", "Sub/d.kvm"})
      std::ofstream(dir + "/" + f) << "x";
  }
  TempFolder temp{"open-dialog"};
  std::string dir;
  std::string home;
  // The options the tests start from; a test that needs another folder or single selection changes
  // its own copy before building the dialog.
  OpenFileOptions Options() {
    OpenFileOptions o;
    o.filter = "Music Files {*.kvm}|*.kvm||";
    o.initialFolder = dir;
    // Written without a dot: a typed "a" has to find a.kvm.
    o.defaultExtension = "kvm";
    o.multiSelect = true;
    return o;
  }
};

TEST_F(OpenFileDialogTest, ParsesTheFilter) {
  // The part before the first bar is the description and the part after it the patterns; the
  // closing bars must not add empty patterns.
  const auto [description, patterns] = OpenFileDialog::ParseFilter("Music Files {*.kvm}|*.kvm||");
  EXPECT_EQ(description, "Music Files {*.kvm}");
  EXPECT_EQ(patterns, std::vector<std::string>{"*.kvm"});
  EXPECT_EQ(OpenFileDialog::ParseFilter("Pictures|*.bmp;*.png|").second,
            (std::vector<std::string>{"*.bmp", "*.png"}));
  // An empty filter falls back to the one pattern that matches any name, not to an empty list.
  EXPECT_EQ(OpenFileDialog::ParseFilter("").second, std::vector<std::string>{"*"});
  EXPECT_EQ(OpenFileDialog::DesktopChooser(), "");  // headless: always our own
}

TEST_F(OpenFileDialogTest, SeveralFilesInTheDialogsOrder) {
  OpenFileDialog dlg(Options());
  Script script([] {
    // Rows: [Sub], a.kvm, b.KVM (c.txt is filtered out).
    ToList();
    // The cursor starts on [Sub], so two steps down reach b.KVM. It is selected first and a.kvm
    // second, yet the result lists a.kvm first: the paths follow the rows, not the order of
    // selection.
    PressKey(Key::Down);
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
      ToList();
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
    // A cancelled dialog leaves no paths behind.
    EXPECT_TRUE(dlg.paths().empty());
  }
}

TEST_F(OpenFileDialogTest, SingleSelectionKeepsOneFile) {
  OpenFileOptions o = Options();
  // The same kind of key sequence as with several files, but here selecting b.KVM must drop a.kvm,
  // which was selected before it.
  o.multiSelect = false;
  OpenFileDialog dlg(o);
  Script script([] {
    ToList();
    PressKey(Key::Down);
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

// The arrow may come back only when the outermost WaitCursor ends. The inner one going out of
// scope takes the depth from 2 to 1, and the cursor has to stay on Wait.
TEST(CursorTest, WaitCursorsNest) {
  WindowSystem::Get();
  {
    WaitCursor mixLoad;
    {
      WaitCursor skinLoad;
      EXPECT_EQ(WaitCursor::depth(), 2);
    }
    EXPECT_EQ(WindowSystem::Get().cursor(), CursorKind::Wait);  // the mix is still loading
  }
  EXPECT_EQ(WindowSystem::Get().cursor(), CursorKind::Arrow);
  EXPECT_EQ(WaitCursor::depth(), 0);
}

TEST(TextTest, DialogFontDrawsTextInTheTextColour) {
  ASSERT_NE(Font::Dialog(), nullptr);
  HostWindow w;
  // With the window in the same colour as a dialog's face, a pixel of another colour can only come
  // from the label's text.
  w.background = Canvas::FaceColour();
  ASSERT_TRUE(w.Open(100, 20));
  StaticText label(StaticText::Kind::Left);
  ASSERT_TRUE(label.CreateChild(&w, 1, Rect{0, 0, 100, 20}, "Stay On Top", kStyleVisible));
  const Surface& pixels = w.Snapshot();
  int ink = 0, fullInk = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t p = pixels.PixelFromTop(x, y);
      if (p != Canvas::FaceColour()) ++ink;
      // Counted apart from ink, because smoothed glyph edges are blends; some pixels must still
      // reach the full text colour.
      if (p == Canvas::TextColour()) ++fullInk;
    }
  EXPECT_GT(ink, 40);
  EXPECT_GT(fullInk, 10);
  // The checks above are EXPECTs, so the test goes on after a failure and can save the picture for
  // a look.
  if (ink <= 40 || fullInk <= 10) SavePicture(pixels, "text");
  // Nothing right of the text's width.
  const int width = Font::Dialog()->TextWidth("Stay On Top");
  // Starts one column past the measured width, which leaves the column at x = width unchecked.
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
  // A dialog that ends itself: it gets a focusable button of its own, so the focus has somewhere
  // else to go, and then closes without any key press.
  class Quick : public Dialog {
   public:
    Quick() : Dialog(DialogTemplate{40, 20, true, "q", 0}) {}
    Button inner;

   protected:
    bool OnInitDialog() override {
      inner.CreateChild(this, 4, Rect{0, 0, 20, 20}, "i", kStyleVisible | kStyleTabStop);
      // Posted rather than handled on the spot, so the command waits in the queue until the modal
      // loop takes it, as if OK had been clicked.
      Post(kMsgCommand, MakeWParam(kIdOk, kNotifyClicked), 0);
      return true;
    }
  } q;
  EXPECT_EQ(q.DoModal(&main), kIdOk);
  // Both the focused control and the active window must be those from before the modal run.
  EXPECT_EQ(Window::GetFocus(), &b);
  EXPECT_EQ(Window::GetActiveWindow(), &main);
  main.Destroy();
}

}  // namespace

namespace {

// Wrapping is checked without fixing where the lines break, since that depends on the font: each
// line must fit, and the lines joined with single blanks must give the text back. The two blanks
// after "computer." come out as one.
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
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(
      joined,
      "Vadid Lumora Tonefold Dida Player has not been detected on your computer. You must properly "
      "install Vadid Lumora Tonefold Dida Player for this file to work.");
  // A line feed breaks the line even where the width has ample room.
  EXPECT_EQ(StaticText::WrapLines("one\ntwo", 1000), (std::vector<std::string>{"one", "two"}));
  // Empty text gives one empty line, not an empty list.
  EXPECT_EQ(StaticText::WrapLines("", 10), std::vector<std::string>{""});
  // A word wider than the control keeps its own line.
  EXPECT_EQ(StaticText::WrapLines("a Supercalifragilistic b", 5),
            (std::vector<std::string>{"a", "Supercalifragilistic", "b"}));
}

}  // namespace

namespace {

struct TypedCase {
  const char* name;
  std::string typed;  // $ stands for the test folder
  std::vector<std::string> want;
};

TEST_F(OpenFileDialogTest, TypedNamesAndPathsOpen) {
  std::filesystem::create_directories(home + "/music");
  std::ofstream(home + "/music/e.kvm") << "x";
  const char* oldHome = std::getenv("HOME");
  // Copied because the pointer from getenv may no longer be valid once setenv has replaced the
  // value.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  // The absolute path has a detour through ".." and no extension; the expected result has the
  // detour folded away and .kvm added. The name with a blank is typed without quotes and must be
  // taken as one name, while quotes separate several.
  const std::vector<TypedCase> cases = {
      {"a name", "a.kvm", {dir + "/a.kvm"}},
      {"the default extension", "a", {dir + "/a.kvm"}},
      {"a relative path", "Sub/d.kvm", {dir + "/Sub/d.kvm"}},
      {"an absolute path", "$/Sub/../Sub/d", {dir + "/Sub/d.kvm"}},
      {"under the home folder", "~/music/e.kvm", {home + "/music/e.kvm"}},
      {"several quoted names", "\"b.KVM\" \"Sub/d.kvm\"", {dir + "/b.KVM", dir + "/Sub/d.kvm"}},
      {"a name with a blank", "c d.kvm", {dir + "/c d.kvm"}},
  };
  std::ofstream(dir + "/c d.kvm") << "x";
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string typed = c.typed;
    // "$/Sub/../Sub/d" becomes the listed folder followed by "/Sub/../Sub/d"; the folder's path is
    // only known at run time.
    if (typed[0] == '$') typed = dir + typed.substr(1);
    OpenFileDialog dlg(Options());
    Script script([&] {
      // No ToList here: the name field already has the focus when the dialog opens.
      TypeText(typed);
      PressKey(Key::Enter);
    });
    ASSERT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.paths(), c.want);
  }
  setenv("HOME", savedHome.c_str(), 1);
}

// Typed at once, a path is text: the letters of Up, Home and Open ("u", "h",
// "o") do not fire their buttons, and Enter opens what the field says, not
// the list's row. With the field emptied, Enter takes the list's selection.
TEST_F(OpenFileDialogTest, TypingAPathNeverFiresTheButtonsLetters) {
  // The folder and file names contain u, h and o, the letters of the three buttons.
  std::filesystem::create_directories(dir + "/Sub/house");
  std::ofstream(dir + "/Sub/house/notamix.kvm") << "text";
  {
    OpenFileDialog dlg(Options());
    Script script([&] {
      TypeText(dir + "/Sub/house/notamix.kvm");
      PressKey(Key::Enter);
    });
    ASSERT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.paths(), std::vector<std::string>{dir + "/Sub/house/notamix.kvm"});
  }
  {
    OpenFileDialog dlg(Options());
    Script script([&] {
      ToList();
      PressKey(Key::Down);
      PressKey(Key::Down);
      PressKey(Key::Space);  // b.KVM selected, and named in the field
      PressKey(Key::Up);     // the cursor on a.kvm, which is not selected
      PressKey(Key::Tab);    // to the name field
      // One Backspace for each of the five characters of b.KVM, which leaves the field empty.
      for (int i = 0; i < 5; ++i) PressKey(Key::Backspace);
      PressKey(Key::Enter);
    });
    ASSERT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.paths(), std::vector<std::string>{dir + "/b.KVM"});
  }
}

// One way of getting from a starting folder to another and opening a file there.
struct MoveCase {
  const char* name;
  std::function<void()> keys;  // ends with the dialog showing the folder to open from
  std::string start;           // below the test folder
  std::string want;
};

TEST_F(OpenFileDialogTest, MovesBetweenFoldersByTypingAndButtons) {
  std::filesystem::create_directories(home);
  std::ofstream(home + "/h.kvm") << "x";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  // The cases below capture this by reference, which holds because their keys run before the test
  // function returns.
  auto typeAndEnter = [](const std::string& text) {
    TypeText(text);
    PressKey(Key::Enter);
  };
  const std::vector<MoveCase> cases = {
      {"a typed sub-folder",
       [&] {
         // Naming a folder lists it instead of ending the dialog, and clears the field, so the
         // next Enter applies to the list.
         typeAndEnter("Sub");
         PressKey(Key::Enter);  // nothing typed: the row under the cursor, d.kvm
       },
       "", dir + "/Sub/d.kvm"},
      {"a typed parent",
       [&] {
         typeAndEnter("..");
         // The parent is now listed, so "a" with the default extension is found there and not in
         // Sub.
         typeAndEnter("a");
       },
       "/Sub", dir + "/a.kvm"},
      {"a typed home",
       [&] {
         typeAndEnter("~");
         typeAndEnter("h");
       },
       "", home + "/h.kvm"},
      {"the Up button",
       [&] {
         TypeChar('u', true);  // the button's mnemonic, with Alt in a text field
         typeAndEnter("b.KVM");
       },
       "/Sub", dir + "/b.KVM"},
      {"the Home button",
       [&] {
         TypeChar('h', true);
         typeAndEnter("h.kvm");
       },
       "", home + "/h.kvm"},
      {"Backspace in the list",
       [&] {
         ToList();
         PressKey(Key::Backspace);
         PressKey(Key::Down);  // [Sub], a.kvm, b.KVM
         PressKey(Key::Space);
         PressKey(Key::Enter);
       },
       "/Sub", dir + "/a.kvm"},
      {"a typed pattern lists other files",
       [&] {
         // A pattern replaces the filter's own, which is how c.txt gets listed. The focus stays in
         // the name field, so it takes Shift+Tab to reach the list.
         typeAndEnter("*.txt");
         PressKey(Key::Tab, true);  // back to the list: [Sub], c.txt
         PressKey(Key::Down);
         PressKey(Key::Space);
         PressKey(Key::Enter);
       },
       "", dir + "/c.txt"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFileOptions o = Options();
    o.initialFolder = dir + c.start;
    OpenFileDialog dlg(o);
    Script script(c.keys);
    ASSERT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.paths(), std::vector<std::string>{c.want});
  }
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(OpenFileDialogTest, ShowsTheFilterAndSelectedNames) {
  OpenFileDialog dlg(Options());
  std::string field, filter;
  Script script([&] {
    Window* box = Window::GetActiveWindow();
    ASSERT_NE(box, nullptr);
    ToList();
    PressKey(Key::Down);
    PressKey(Key::Space);
    PressKey(Key::Down);
    PressKey(Key::Space);
    // The texts are copied while the dialog is still open. The name field is found by its id, the
    // filter by a word of its description.
    for (Window* c : box->children()) {
      if (c->id() == 1123) field = c->text();
      if (c->text().find("Music") != std::string::npos) filter = c->text();
    }
    PressKey(Key::Escape);
  });
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  // With more than one file selected, each name is quoted, in the same form that can be typed to
  // open several.
  EXPECT_EQ(field, "\"a.kvm\" \"b.KVM\"");
  EXPECT_EQ(filter, "Music Files {*.kvm}");
}

TEST_F(OpenFileDialogTest, AMissingFileIsReportedAndTheDialogStays) {
  OpenFileDialog dlg(Options());
  Window* dialog = nullptr;
  Window* boxOwner = nullptr;
  Script script([&] {
    dialog = Window::GetActiveWindow();
    TypeText("nothere");
    // Must exist before Enter is pressed below, because that key press does not return until the
    // error box has been closed.
    Script dismiss([&] {
      boxOwner = Window::GetActiveWindow() ? Window::GetActiveWindow()->owner() : nullptr;
      PressKey(Key::Enter);
    });
    PressKey(Key::Enter);  // the error box runs and is dismissed in here
    // The rejected name stays in the field; seven Backspaces remove the seven letters of
    // "nothere".
    for (int i = 0; i < 7; ++i) PressKey(Key::Backspace);
    TypeText("a");
    PressKey(Key::Enter);
  });
  ASSERT_EQ(dlg.DoModal(), kIdOk);
  // The error box must belong to the file dialog, not to some other window or to none.
  EXPECT_EQ(boxOwner, dialog);
  EXPECT_EQ(dlg.paths(), std::vector<std::string>{dir + "/a.kvm"});
}

// A desktop chooser stand-in: records its arguments, waits until the test
// has looked at our windows, then answers two files.
struct ChooserCase {
  const char* tool;
  std::vector<std::string> wantArgs;
};

// Puts a shell script named like the desktop's tool on the PATH and lets the dialog run it. The
// script and the test wait for each other through two files: "args" carries the arguments out, and
// "go" lets the script answer.
TEST_F(OpenFileDialogTest, HandsOverToTheDesktopChooserWithEveryWindowDisabled) {
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  // The separator given to zenity is a line feed. The arguments are read back line by line, so
  // that single argument shows up as two entries, "--separator=" and an empty one. The two tools
  // also take the filter in opposite order: description first for zenity, pattern first for
  // kdialog.
  const std::vector<ChooserCase> cases = {
      {"zenity",
       {"--file-selection", "--title=Open", "--filename=" + dir + "/",
        "--file-filter=Music Files {*.kvm} | *.kvm", "--separator=", "", "--multiple"}},
      {"kdialog",
       {"--title", "Open", "--getopenfilename", dir + "/", "*.kvm|Music Files {*.kvm}",
        "--multiple", "--separate-output"}},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string script = bin + "/" + c.tool;
    // Left over from the case before, this file would let the next script answer at once, without
    // waiting for the look at the window.
    std::filesystem::remove(dir + "/go");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir << "/args'\n"
                          << "while [ ! -e '" << dir << "/go' ]; do sleep 0.01; done\n"
                          << "printf '%s\\n%s\\n' '" << dir << "/a.kvm' '" << dir << "/b.KVM'\n";
    // A newly written file is not executable, and the tool has to be started as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("TUNEBOX_FILE_DIALOG", c.tool, 1);
    HostWindow host;
    ASSERT_TRUE(host.Open());
    bool disabledMeanwhile = false;
    Script look([&] {
      // Read before "go" is written: once the script can answer, the dialog may end and enable the
      // host again.
      disabledMeanwhile = !host.enabled();
      std::ofstream(dir + "/go") << "";
    });
    OpenFileDialog dlg(Options());
    ASSERT_EQ(dlg.DoModal(&host), kIdOk);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(host.enabled());
    EXPECT_EQ(dlg.paths(), (std::vector<std::string>{dir + "/a.kvm", dir + "/b.KVM"}));
    std::ifstream in(dir + "/args");
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    EXPECT_EQ(args, c.wantArgs);
    host.Destroy();
    // Keeps the next case from finding this tool on the PATH beside its own.
    std::filesystem::remove(script);
  }
  unsetenv("TUNEBOX_FILE_DIALOG");
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
