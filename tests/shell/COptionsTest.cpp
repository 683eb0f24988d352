#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/DialogColours.h"
#include "platform/Process.h"
#include "player/shell/CAlertDlg.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "player/shell/COptions.h"
#include "player/shell/PlayerStrings.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr int kWidth = 88 * 6 / 4;    // 132
// The division comes last and drops the remainder: 71 * 13 = 923, and 923 / 8 gives 115.
constexpr int kHeight = 71 * 13 / 8;  // 115

class COptionsTest : public ShellTest {
 protected:
  COptionsTest() {
    theApp.programDir = BundleDir() + "/";
    theApp.mainDlg = &main_;
    theApp.optionsAnchor = Rect{300, 400, 340, 420};
  }
  // This body runs before main_ is destroyed, so theApp lets go of the pointer while it is still
  // valid. The colours are global and would otherwise carry over into the next test.
  ~COptionsTest() override {
    theApp.mainDlg = nullptr;
    theApp.programDir.clear();
    SetDialogColours(kDefaultDialogColours);
  }
  CDtPlayerDlg main_;
};

// The expected top is the anchor's top less the height of 115 and a gap of 2, then held on the
// screen. An anchor top of 1000 gives 883, cut to 768 - 115 = 653; a left of 1000 is cut to 1024 -
// 132 = 892.
TEST(COptionsPlacementTest, AboveTheAnchorAndOnTheScreen) {
  const Point s{1024, 768};
  struct Case {
    const char* name;
    Rect anchor;
    Rect want;
  };
  const Case cases[] = {
      {"just above, left-aligned", {300, 400, 340, 420}, {300, 283, 432, 398}},
      {"at the top edge it covers the button", {300, 50, 340, 70}, {300, 0, 432, 115}},
      {"exactly fitting above", {300, 117, 340, 137}, {300, 0, 432, 115}},
      {"a negative left starts at 0", {-20, 400, 20, 420}, {0, 283, 132, 398}},
      {"at the right edge", {1000, 400, 1020, 420}, {892, 283, 1024, 398}},
      {"below the screen", {300, 1000, 340, 1020}, {300, 653, 432, 768}},
      {"the top-left corner beyond the screen", {-40, -30, 0, 0}, {0, 0, 132, 115}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(COptions::PlaceAbove(c.anchor, kWidth, kHeight, s), c.want) << c.name;
  }
}

TEST_F(COptionsTest, OpensAboveTheAnchorWithItsTemplate) {
  // The right-edge case is built from the reported screen width, so it does not depend on one
  // fixed size.
  const Point s = CDtPlayerApp::ScreenSize();
  struct Case {
    Rect anchor;
    Rect want;
  };
  const Case cases[] = {
      {{300, 400, 340, 420}, {300, 283, 432, 398}},
      {{-20, 10, 20, 30}, {0, 0, 132, 115}},
      {{s.x - 10, 400, s.x + 30, 420}, {s.x - 132, 283, s.x, 398}},
  };
  for (const Case& c : cases) {
    theApp.optionsAnchor = c.anchor;
    COptions d;
    Steps steps({[&] {
      EXPECT_EQ(d.rect(), c.want);
      EXPECT_EQ(d.stayOnTopBox.text(), "Stay On Top");
      EXPECT_EQ(d.stayOnTopBox.id(), 1030);
      EXPECT_EQ(d.stayOnTopBox.rect(), Dialog::UnitsToPixels(4, 6, 80, 10));
      EXPECT_EQ(d.downloadButton.text(), "Download...");
      EXPECT_EQ(d.downloadButton.rect(), Dialog::UnitsToPixels(4, 24, 80, 14));
      EXPECT_EQ(d.doneButton.text(), "Done");
      EXPECT_EQ(d.doneButton.id(), kIdOk);
      EXPECT_EQ(d.doneButton.rect(), Dialog::UnitsToPixels(4, 44, 80, 14));
      PressKey(Key::Escape);
    }});
    EXPECT_EQ(d.DoModal(), kIdCancel);
  }
}

TEST_F(COptionsTest, StayOnTopShowsTheMainWindowsStateAndChangesItAtOnce) {
  for (bool start : {false, true}) {
    SCOPED_TRACE(start);
    main_.SetTopmost(start);
    COptions d;
    // Each starts at the opposite of the value expected below, so a step that never ran fails the
    // test.
    bool shown = !start, afterClick = start, topmostAfterClick = start;
    Steps steps({[&] {
      shown = d.stayOnTopBox.checked();
      Input().InjectClick(d.stayOnTopBox, Point{4, 6});
      afterClick = main_.alwaysOnTop;
      topmostAfterClick = main_.topmost();
      EXPECT_TRUE(d.created()) << "the dialog stays open";
      // Esc does not undo what the click did.
      PressKey(Key::Escape);
    }});
    EXPECT_EQ(d.DoModal(), kIdCancel);
    EXPECT_EQ(shown, start);
    EXPECT_EQ(afterClick, !start);
    EXPECT_EQ(topmostAfterClick, !start);
    EXPECT_EQ(main_.alwaysOnTop, !start);
  }
}

TEST_F(COptionsTest, DoneAndEnterReadTheBoxWithoutSwitching) {
  struct Case {
    const char* name;
    std::function<void(COptions&)> end;
  };
  const Case cases[] = {
      {"Done",
       [](COptions& d) {
         Input().InjectClick(d.doneButton, Point{10, 5});
       }},
      {"Enter", [](COptions&) { PressKey(Key::Enter); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_.SetTopmost(false);
    COptions d;
    Steps steps({[&] {
      // Checked from code: no click, so no switch either.
      d.stayOnTopBox.SetCheck(true);
      c.end(d);
    }});
    EXPECT_EQ(d.DoModal(), kIdOk);
    // Ending with OK reads the box into the dialog's stayOnTop, while the main window keeps the
    // false it was given above.
    EXPECT_TRUE(d.stayOnTop);
    EXPECT_FALSE(main_.alwaysOnTop);
  }
}

TEST_F(COptionsTest, PaintsInTheDialogColours) {
  SetDialogColours(DialogColours{0x00336699u, 0x00FFFFFFu});
  COptions d;
  Steps steps({[&] {
    // Below the Done button: the dialog's own face.
    EXPECT_TRUE(PixelIs(d, kWidth / 2, kHeight - 8, 0x00996633u, "options-face"));
    PressKey(Key::Escape);
  }});
  d.DoModal();
}

// A desktop opener that records the addresses it is asked to open.
class DownloadTest : public COptionsTest {
 protected:
  DownloadTest()
      : bin_(scratch_ / "bin"),
        record_(scratch_ / "opened.txt"),
        path_("PATH", (bin_ + ":" + OldPath()).c_str()) {
    std::filesystem::create_directories(bin_);
    const std::string script = bin_ + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_ << "'\n";
    chmod(script.c_str(), 0755);
  }
  static std::string OldPath() {
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/bin:/bin";
  }
  // The opener runs detached: wait for its line (bounded, not timed).
  std::string Opened(size_t lines) const {
    std::string text;
    const bool written = WaitUntil([&] {
      std::ifstream in(record_);
      text.assign(std::istreambuf_iterator<char>(in), {});
      return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
    return written ? text : "(nothing opened)";
  }

  // Must stay declared ahead of path_: members are built in declaration order, and path_ puts this
  // folder at the front of PATH so that the script is found first.
  std::string bin_;
  std::string record_;
  ScopedEnv path_;
};

TEST_F(DownloadTest, AcceptingTheWarningOpensTheDownloadPageAndCloses) {
  COptions d;
  bool warned = false;
  Steps steps({[&] {
                 Input().InjectClick(d.downloadButton, Point{10, 5});
               },
               [&] {
                 auto* alert = dynamic_cast<CAlertDlg*>(Window::GetActiveWindow());
                 // A failed assertion leaves this lambda but not the test, so warned stays false
                 // and is checked again after DoModal.
                 ASSERT_NE(alert, nullptr) << "the warning comes first";
                 warned = true;
                 EXPECT_EQ(alert->owner(), &d);
                 Input().InjectClick(alert->accept, Point{5, 5});
               }});
  EXPECT_EQ(d.DoModal(), kIdOk);
  EXPECT_TRUE(warned);
  EXPECT_EQ(Opened(1), std::string(PlayerStrings::kDownloadPage) + "\n");
  EXPECT_EQ(PlayerStrings::kDownloadPage, std::string("https://tunebox.example.org/download/"));
}

TEST_F(DownloadTest, DecliningTheWarningKeepsTheOptionsOpen) {
  COptions d;
  bool stillOpen = false;
  Steps steps({[&] {
                 Input().InjectClick(d.downloadButton, Point{10, 5});
               },
               [&] {
                 auto* alert = dynamic_cast<CAlertDlg*>(Window::GetActiveWindow());
                 ASSERT_NE(alert, nullptr);
                 PressKey(Key::Escape);
               },
               [&] {
                 stillOpen = Window::GetActiveWindow() == &d;
                 Input().InjectClick(d.doneButton, Point{10, 5});
               }});
  EXPECT_EQ(d.DoModal(), kIdOk);
  EXPECT_TRUE(stillOpen);
  // Anything the decline had opened would be recorded before this.
  ASSERT_TRUE(Process::OpenUrl("sentinel"));
  EXPECT_EQ(Opened(1), "sentinel\n");
}

}  // namespace
