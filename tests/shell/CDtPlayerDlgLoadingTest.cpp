// The loading bars of a mix load, on their real timers: "Loading Song..."
// for five seconds while the converter starts, then "Loading Animations..."
// two seconds at a time for as long as it still runs. A converter that takes
// six seconds shows each bar once, in that order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/HiddenWindow.h"
#include "platform/window/MessageQueue.h"
#include "player/shell/CDelay.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/CDtPlayerDlg.h"
#include "tests/shell/PlaybackFixture.h"
#include "tests/support/ToolFixtures.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Notes every loading bar while it is the active window: its caption, how
// many ticks it counts, the period of its timer, how far it got and how long
// it showed.
class LoadingBarWatch {
 public:
  struct Bar {
    WindowHandle window;
    std::string text;
    int tickLimit;
    uint16_t rangeHigh;
    uint32_t periodMs;
    int lastTicks;
    Clock::time_point shown;
    Clock::time_point gone;
  };

  LoadingBarWatch()
      : sink_([this](const Message& m) -> LResult {
          if (m.id == kMsgTimer) Look();
          return 0;
        }) {
    SetTimer(sink_.handle(), 1, 5);
  }
  ~LoadingBarWatch() { KillTimer(sink_.handle(), 1); }
  LoadingBarWatch(const LoadingBarWatch&) = delete;
  LoadingBarWatch& operator=(const LoadingBarWatch&) = delete;

  // The last bar ended with the load, before the watch looked again.
  void Finish() {
    if (!bars.empty() && bars.back().gone == Clock::time_point{}) bars.back().gone = Clock::now();
  }

  std::vector<Bar> bars;

 private:
  void Look() {
    auto* delay = dynamic_cast<CDelay*>(Window::GetActiveWindow());
    const Clock::time_point now = Clock::now();
    if (!bars.empty() && (!delay || delay->handle() != bars.back().window) &&
        bars.back().gone == Clock::time_point{})
      bars.back().gone = now;
    if (!delay) return;
    if (bars.empty() || bars.back().window != delay->handle())
      bars.push_back(Bar{delay->handle(),
                         delay->text(),
                         delay->tickLimit,
                         delay->progress.high(),
                         TimerPeriod(delay->handle(), delay->timerId),
                         0,
                         now,
                         {}});
    bars.back().lastTicks = delay->progress.pos();
  }

  HiddenWindow sink_;
};

TEST_F(PlaybackTest, ASlowConverterShowsTheSongBarForFiveSecondsThenTheAnimationsBarForTwo) {
  skipper_.on = false;
  const std::string mix = MakeMix("song", 3);
  // The bundle's converter, started six seconds late.
  const std::string bin = scratch_ / "bin";
  fs::create_directories(bin);
  const std::string real = fs::absolute(BundleDir() + "/sluice.kvu");
  ToolFixtures::WriteFile(bin + "/sluice.kvu", "#!/bin/sh\nsleep 6\nexec '" + real + "' \"$@\"\n");
  fs::permissions(bin + "/sluice.kvu", fs::perms::owner_all);
  ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());

  LoadingBarWatch watch;
  Open(mix);
  watch.Finish();
  ExpectRow(kPlaying, "after the load");
  ASSERT_EQ(watch.bars.size(), 2u);
  struct Want {
    const char* text;
    int seconds;
  };
  const Want want[] = {{"Loading Song...", 5}, {"Loading Animations...", 2}};
  for (size_t i = 0; i < 2; ++i) {
    const LoadingBarWatch::Bar& bar = watch.bars[i];
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(bar.text, want[i].text);
    EXPECT_EQ(bar.periodMs, 100u);
    EXPECT_EQ(bar.tickLimit, want[i].seconds * 10);
    EXPECT_EQ(bar.rangeHigh, want[i].seconds * 10);
    EXPECT_EQ(bar.lastTicks, want[i].seconds * 10) << "the bar filled before it closed";
    // Only a lower bound: a loaded machine makes timers late, never early.
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(bar.gone - bar.shown);
    EXPECT_GE(shown.count(), want[i].seconds * 1000 - 150);
  }
}

}  // namespace
