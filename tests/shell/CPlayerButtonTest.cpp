// The skinned button's click report: the owner's onClick hears the name
// before the button's own release processing ends the press and notifies the
// parent, for the mouse and the keyboard alike, and only for a release over
// the button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/shell/CPlayerButton.h"
#include "tests/support/HostWindowTest.h"

namespace {

constexpr int kExitId = 1864;

// A parent that writes the click notifications it gets into the same log as
// the buttons' reports, so the order shows.
class LoggingHost : public HostWindow {
 public:
  std::vector<std::string> log;

 protected:
  bool OnCommand(int id, int code, Window* control) override {
    if (code == kNotifyClicked) log.push_back("notified " + std::to_string(id));
    return HostWindow::OnCommand(id, code, control);
  }
};

class PlayerButtonTest : public HostWindowTest<LoggingHost> {
 protected:
  // A button on the host whose onClick notes the name and whether the press
  // was still held when it ran.
  void Make(CPlayerButton& button, const std::string& name, int id, bool withReport = true) {
    button.name = name;
    button.commandId = id;
    if (withReport)
      button.onClick = [this, &button](const std::string& reported) {
        host.log.push_back("clicked " + reported + (button.pressed() ? " (held)" : ""));
      };
    ASSERT_TRUE(button.CreateChild(&host, id, Rect{10, 10, 60, 40}, name.empty() ? "x" : name,
                                   kStyleVisible | kStyleTabStop));
  }
};

TEST_F(PlayerButtonTest, TheNameIsReportedBeforeTheReleaseProcessing) {
  struct Case {
    const char* how;
    void (*click)(CPlayerButton&);
  };
  const Case cases[] = {
      {"mouse",
       [](CPlayerButton& b) {
         Press(b, {5, 5});
         Release(b, {5, 5});
       }},
      {"space",
       [](CPlayerButton& b) {
         b.SetFocus();
         PressKey(::Key::Space);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CPlayerButton exit;
    Make(exit, "EXIT", kExitId);
    host.log.clear();
    c.click(exit);
    const bool mouse = std::string(c.how) == "mouse";
    // The mouse's press is still held when the name goes out: the release
    // processing, which ends it and notifies the parent, runs afterwards.
    EXPECT_EQ(host.log, (std::vector<std::string>{mouse ? "clicked EXIT (held)" : "clicked EXIT",
                                                  "notified 1864"}));
    EXPECT_FALSE(exit.pressed());
    EXPECT_FALSE(exit.hover);
  }
}

TEST_F(PlayerButtonTest, AReleaseOffTheButtonReportsNothing) {
  CPlayerButton exit;
  Make(exit, "EXIT", kExitId);
  Press(exit, {5, 5});
  MoveTo(exit, {120, 90});
  Release(exit, {120, 90});
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(exit.pressed());
  EXPECT_FALSE(exit.hover);
}

TEST_F(PlayerButtonTest, AnEmptyNameIsReportedAndNoReportStillNotifies) {
  CPlayerButton unnamed, unset;
  Make(unnamed, "", 1);
  Make(unset, "EXIT", kExitId, false);
  unset.Move(Rect{80, 10, 130, 40});
  for (CPlayerButton* b : {&unnamed, &unset}) {
    Press(*b, {5, 5});
    Release(*b, {5, 5});
  }
  EXPECT_EQ(host.log, (std::vector<std::string>{"clicked  (held)", "notified 1", "notified 1864"}));
}

}  // namespace
