// The window layer's trace (TUNEBOX_TRACE): routing decisions go to stderr
// for the topics named, and nothing at all is written without them.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/Button.h"
#include "platform/window/WindowSystem.h"
#include "platform/window/WindowTrace.h"
#include "tests/support/WindowTestSupport.h"

namespace {

// The trace lines written while `act` runs, with the topics of `list`.
std::string TraceOf(const char* list, const std::function<void()>& act) {
  WindowTrace::Configure(list);
  testing::internal::CaptureStderr();
  act();
  const std::string out = testing::internal::GetCapturedStderr();
  // The topics are global, so they are switched off again here; otherwise later tests would go on
  // writing to stderr.
  WindowTrace::Configure("");
  return out;
}

}  // namespace

TEST(WindowTrace, ParsesTheTopicList) {
  struct Case {
    const char* list;
    unsigned topics;
  };
  // Unknown names and empty items are skipped without losing the rest: "input,,sound,window" gives
  // both topics. Names must match whole, so "windows" gives none, and a null list counts as an
  // empty one.
  const Case cases[] = {
      {nullptr, 0},
      {"", 0},
      {"window", WindowTrace::kWindow},
      {"input", WindowTrace::kInput},
      {"window,input", WindowTrace::kWindow | WindowTrace::kInput},
      {"input,,sound,window", WindowTrace::kWindow | WindowTrace::kInput},
      {"windows", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTrace::Parse(c.list), c.topics) << c.list;
}

TEST(WindowTrace, TellsWhichWindowGotTheClickAndTheActivationOnlyWhenOn) {
  HostWindow first, second;
  ASSERT_TRUE(first.Open(200, 150, {100, 100}));
  ASSERT_TRUE(second.CreateTopLevel("second", Rect{400, 100, 600, 250}, kStyleVisible));
  Button button;
  ASSERT_TRUE(button.CreateChild(&second, 7, Rect{10, 10, 90, 40}, "OK", kStyleVisible));
  // The click can only report a change of active window if another one is active first.
  WindowSystem::Get().SetActiveWindow(&first);
  auto clickTheButton = [&] { WindowSystem::Get().InjectClick(button, {5, 5}); };

  const std::string both = TraceOf("window,input", clickTheButton);
  // The trace gives screen coordinates: the window at 400,100, the button at 10,10 inside it and
  // the click at 5,5 inside that add up to 415,115.
  EXPECT_NE(both.find("tunebox-trace input: button down at 415,115 -> control 7 in 'second'"),
            std::string::npos)
      << both;
  EXPECT_NE(both.find("tunebox-trace window: active 'host' -> 'second'"), std::string::npos)
      << both;
  EXPECT_NE(both.find("tunebox-trace window: capture nothing -> control 7 in 'second'"),
            std::string::npos)
      << both;

  // Activates the first window again, so that the second click causes an activation once more; the
  // missing window line then shows that the topic is filtered out, not that nothing happened.
  WindowSystem::Get().SetActiveWindow(&first);
  const std::string inputOnly = TraceOf("input", clickTheButton);
  EXPECT_NE(inputOnly.find("tunebox-trace input: button up"), std::string::npos) << inputOnly;
  EXPECT_EQ(inputOnly.find("tunebox-trace window:"), std::string::npos) << inputOnly;

  WindowSystem::Get().SetActiveWindow(&first);
  EXPECT_EQ(TraceOf("", clickTheButton), "");
  button.Destroy();
  second.Destroy();
  first.Destroy();
}
