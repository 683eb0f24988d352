// The player object: the engine set-up when it is ready (observed through
// the feedback module's real handlers), the notification handlers' effects on
// the main window's sliders and flags, what reaches the open equalizer dialog,
// the scrubbing rule and the end of the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/HiddenWindow.h"
#include "platform/window/Trackbar.h"
#include "platform/window/Window.h"
#include "player/audio/CAudioPlayer.h"
#include "player/audio/EqualizerView.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/FeedbackModuleInit.h"
#include "player/vis/VisBlitTargetMemory.h"
#include "player/vis/VisHost.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ObservedEngine.h"
#include "tests/support/WaitUntil.h"

using namespace audiotest;

namespace {

constexpr int kPosRange = 400;
constexpr int kVolRange = 100;
// Any value will do: the engine only hands it on to the handlers.
constexpr WindowHandle kVisWindow = 4242;

// The main window as the player sees it: real sliders on a hidden top-level
// window, the application's flags, and a window that receives the quit
// message and notes what the flags were when it arrived.
class FakeHost : public CAudioPlayerHost {
 public:
  struct Quit {
    WParam wParam;
    LParam lParam;
    bool songEndedOnArrival;
  };

  FakeHost() {
    main_.CreateTopLevel("main", Rect{0, 0, 480, 320}, 0);
    pos.CreateChild(&main_, 1028, Rect{10, 10, 410, 30}, "", kStyleVisible);
    pos.SetRange(0, kPosRange);
    vol.CreateChild(&main_, 1016, Rect{420, 10, 440, 110}, "", kStyleVisible);
    vol.SetRange(0, kVolRange);
    quitSink_ = HiddenWindow::Create([this](const Message& m) -> LResult {
      if (m.id == CAudioPlayer::kMsgPlayerQuit) quits.push_back({m.wParam, m.lParam, songEnded});
      return 0;
    });
  }

  bool TimerOn() const override { return timerOn; }
  void StopMix() override { ++stopMixCalls; }
  Trackbar* PosSlider() override { return withSliders ? &pos : nullptr; }
  Trackbar* VolSlider() override { return withSliders ? &vol : nullptr; }
  EqualizerView* eqDialog() override { return eq; }
  WindowHandle MainWindowHandle() const override { return quitSink_.handle(); }
  WindowHandle VisWindowHandle() const override { return kVisWindow; }
  void SetSongEnded(bool ended) override { songEnded = ended; }
  void SetVolumeLive(bool live) override { volumeLive.push_back(live); }
  int LastVisual() const override { return lastVisual; }
  void PlayerChanged() override { ++changes; }

  bool timerOn = false;
  int stopMixCalls = 0;
  bool songEnded = false;
  std::vector<bool> volumeLive;  // every value set, in order
  int lastVisual = 0;
  int changes = 0;  // PlayerChanged calls
  bool withSliders = true;
  EqualizerView* eq = nullptr;  // the open equalizer dialog
  std::vector<Quit> quits;
  Trackbar pos{Trackbar::Orientation::Horizontal};
  Trackbar vol{Trackbar::Orientation::Vertical};

 private:
  Window main_;
  HiddenWindow quitSink_;
};

// The skin side of the visualizations: records the window of every handler
// built (each opens its window once, while it is constructed).
class RecordingVisHost : public VisHost {
 public:
  int VisWidth() override { return 32; }
  int VisHeight() override { return 16; }
  VisColours Colours() override { return {}; }
  std::shared_ptr<const Surface> VisMask() override { return nullptr; }
  void SetVisClipRegion(std::shared_ptr<const Region>) override {}
  void InvalidateVisRect() override {}
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t window) override {
    {
      std::lock_guard lock(mutex_);
      opened_.push_back(window);
    }
    changed_.notify_all();
    return std::make_unique<VisBlitTargetMemory>(VisWidth(), VisHeight());
  }

  // Waits (bounded, so a broken set-up fails instead of hanging) until a
  // handler for `window` was built; returns every window opened so far.
  std::vector<intptr_t> WaitForWindow(intptr_t window) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(opened_.begin(), opened_.end(), window) != opened_.end();
    });
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<intptr_t> opened_;
};

// Installs a vis host for the scope, as the application does before it
// creates the player.
class ScopedVisHost {
 public:
  explicit ScopedVisHost(VisHost* host) { SetVisHost(host); }
  ~ScopedVisHost() { SetVisHost(nullptr); }
};

// The player with its handlers callable by the tests; every notification it
// handles is also noted, so a test can pump the loop until the engine's
// answers have arrived.
class TestPlayer : public CAudioPlayer {
 public:
  explicit TestPlayer(FakeHost& host) : CAudioPlayer(host, nullptr, AudioEngineOptions{true}) {}

  std::vector<std::string> seen;

  // Runs the loop until `done` holds (or a generous limit passes).
  bool PumpUntil(const std::function<bool()>& done) {
    return WaitUntil(done, kWaitUntilLimit, [] { PumpMessages(false); });
  }
  bool PumpUntilSeen(const std::string& what) {
    return PumpUntil([&] { return Seen(what); });
  }
  bool Seen(const std::string& what) const {
    return std::find(seen.begin(), seen.end(), what) != seen.end();
  }

  void OnReady() override {
    seen.push_back("Ready");
    CAudioPlayer::OnReady();
  }
  void OnPlayerState(int32_t s) override {
    seen.push_back("PlayerState " + std::to_string(s));
    CAudioPlayer::OnPlayerState(s);
  }
  void OnInputState(int32_t s) override {
    seen.push_back("InputState " + std::to_string(s));
    CAudioPlayer::OnInputState(s);
  }
  void OnInputPosition(int32_t o, int32_t r) override {
    seen.push_back("InputPosition " + std::to_string(o));
    CAudioPlayer::OnInputPosition(o, r);
  }
  void OnOutputState(int32_t s) override {
    seen.push_back("OutputState " + std::to_string(s));
    CAudioPlayer::OnOutputState(s);
  }
  void OnOutputBalance(int32_t b) override {
    seen.push_back("OutputBalance " + std::to_string(b));
    CAudioPlayer::OnOutputBalance(b);
  }
  void OnOutputLevel(int32_t l) override {
    seen.push_back("OutputLevel " + std::to_string(l));
    CAudioPlayer::OnOutputLevel(l);
  }
  void OnEqualizer(const int8_t* t) override {
    seen.push_back(t ? "Equalizer" : "Equalizer none");
    CAudioPlayer::OnEqualizer(t);
  }
};

// The equalizer dialog as the player sees it: every answer handed to it, in
// order; a table as the 64 bytes it held, "none" as an empty optional.
struct RecordingEq : EqualizerView {
  void OnEqualizer(const int8_t* table) override {
    std::optional<EqualizerTable> copy;
    if (table) {
      copy.emplace();
      std::copy(table, table + kEqualizerTableSize, copy->begin());
    }
    tables.push_back(copy);
  }
  void OnOutputBalance(int32_t balance) override { balances.push_back(balance); }

  std::vector<std::optional<EqualizerTable>> tables;
  std::vector<int32_t> balances;
};

// The player's own module, registered again through a function that counts
// its calls: the feedback thread runs it after everything asked of it
// before, so its call shows that the thread has caught up.
std::atomic<int> moduleInits{0};
int32_t CountedModuleInit(FeedbackModule* record) {
  ++moduleInits;
  return FeedbackModuleInit(record);
}
bool CatchUpWithTheFeedbackThread(CAudioPlayer& p) {
  const int before = moduleInits.load();
  char text[32];
  std::snprintf(text, sizeof text, "function@%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&CountedModuleInit)));
  p.RegisterFeedbackModule(text);
  return WaitUntil([&] { return moduleInits.load() > before; });
}

std::string WriteTone(const std::string& name, int frames) {
  const std::string path = TempPath(name);
  if (!WriteWav16(path, 8000, 2, Sine16(8000, 2, frames, 440, 0.5))) return "";
  return path;
}

}  // namespace

// --- set-up when the engine is ready ------------------------------------------

TEST(CAudioPlayerReady, BuildsTheLastVisualForTheVisualizationWindow) {
  // Each index builds a handler in the visualization window; only the last
  // one is the canned visualization, so the index picks the name in order.
  for (int visual = 0; visual < kVisualCount; ++visual) {
    SCOPED_TRACE("lastVisual " + std::to_string(visual));
    RecordingVisHost vis;
    ScopedVisHost installed(&vis);
    FakeHost host;
    host.lastVisual = visual;
    TestPlayer p(host);
    ASSERT_TRUE(p.PumpUntilSeen("Ready"));
    EXPECT_EQ(vis.WaitForWindow(kVisWindow), std::vector<intptr_t>{kVisWindow});
    if (visual == kCannedVisual) {
      EXPECT_TRUE(WaitUntil(CurrentCanned::Exists));
    } else {
      EXPECT_FALSE(CurrentCanned::Exists());
    }
    if (HasFailure()) break;  // each further case would wait out its limit as well
  }
  EXPECT_FALSE(CurrentCanned::Exists());  // shutting the engine down destroyed it
}

TEST(CAudioPlayerReady, SetsTheEngineUpInOrderWithTheNameOfEachIndex) {
  // The names by index, written out apart from the player's table; outside
  // the table no name is set.
  const char* const names[] = {"vis-spectrum", "vis-vu",       "vis-oscilloscope", "vis-ghost",
                               "vis-smoke",    "vis-electric", "vis-aurora",       "vis-canned"};
  for (int visual = -1; visual <= kVisualCount; ++visual) {
    SCOPED_TRACE("lastVisual " + std::to_string(visual));
    ObservedEngine engine;
    RecordingVisHost vis;
    ScopedVisHost installed(&vis);
    FakeHost host;
    host.lastVisual = visual;
    TestPlayer p(host);
    ASSERT_TRUE(p.PumpUntilSeen("Ready"));
    std::vector<std::string> want{
        "SetPlayerMode(1)", "SetFeedbackRate(100)",
        "SetFeedbackEnvironmentInteger(CLIENT.FEEDBACK-WINDOW, " + std::to_string(kVisWindow) + ")",
        "RegisterFeedbackModule(" + CAudioPlayer::FeedbackModuleAddress() + ")"};
    if (visual >= 0 && visual < kVisualCount)
      want.push_back(std::string("SetFeedbackHandlerName(") + names[visual] + ")");
    want.push_back("StartFeedback()");
    EXPECT_EQ(engine.Take(), want);
  }
}

TEST(CAudioPlayerReady, AVisualOutsideTheTableSetsNoNameBeforeTheStart) {
  for (int visual : {-1, kVisualCount, 100}) {
    SCOPED_TRACE("lastVisual " + std::to_string(visual));
    RecordingVisHost vis;
    ScopedVisHost installed(&vis);
    FakeHost host;
    host.lastVisual = visual;
    TestPlayer p(host);
    ASSERT_TRUE(p.PumpUntilSeen("Ready"));
    // Feedback runs, so a name chosen now builds at once; under another
    // window, so any handler the start built would show up before it.
    p.SetFeedbackEnvironmentInteger(kFeedbackWindowProperty, 777);
    p.SetFeedbackHandlerName(kVisualNames[1]);
    EXPECT_EQ(vis.WaitForWindow(777), std::vector<intptr_t>{777});
    if (HasFailure()) break;
  }
}

TEST(CAudioPlayerReady, NeedsTheVisHostInstalledBeforeConstruction) {
  // Installed late, the host misses the handler of the start-up... (The host
  // and its installation outlive the player: the feedback thread may use the
  // host until the engine has stopped.)
  RecordingVisHost vis;
  std::optional<ScopedVisHost> installed;
  FakeHost host;
  TestPlayer p(host);
  ASSERT_TRUE(p.PumpUntilSeen("Ready"));
  ASSERT_TRUE(CatchUpWithTheFeedbackThread(p));
  installed.emplace(&vis);
  // ...and gets one only when a name is chosen again.
  p.SetFeedbackEnvironmentInteger(kFeedbackWindowProperty, 777);
  p.SetFeedbackHandlerName(kVisualNames[0]);
  EXPECT_EQ(vis.WaitForWindow(777), std::vector<intptr_t>{777});
}

TEST(CAudioPlayerReady, RegistersTheModuleByItsFullAddress) {
  const std::string text = CAudioPlayer::FeedbackModuleAddress();
  EXPECT_EQ(text.rfind("function@", 0), 0u) << text;
  EXPECT_EQ(AudioEngine::ParseFunctionAddress(text.c_str()),
            reinterpret_cast<uintptr_t>(&FeedbackModuleInit));
}

TEST(CAudioPlayerReady, FeedsTheVisualizationAndReleasesTheOutputWhenStopped) {
  const std::string wav = WriteTone("player-long.wav", 8000 * 30);
  ASSERT_FALSE(wav.empty());
  RecordingVisHost vis;
  ScopedVisHost installed(&vis);
  FakeHost host;
  TestPlayer p(host);
  ASSERT_TRUE(p.PumpUntilSeen("Ready"));
  p.OpenInput(wav.c_str());
  p.Play();
  ASSERT_TRUE(p.PumpUntil([&] { return p.player->feedback().delivered() > 0; }))
      << "no snapshot reached the handler: the feedback rate was not set";
  EXPECT_EQ(p.lastState, 1);
  p.Stop();
  // The player mode of the set-up closes the output once stopped.
  ASSERT_TRUE(p.PumpUntilSeen("OutputState 1"));
  EXPECT_TRUE(p.Seen("PlayerState 0"));
  EXPECT_EQ(p.lastState, 0);
  EXPECT_EQ(host.volumeLive, (std::vector<bool>{true, true, false}));  // input, output, output
  std::remove(wav.c_str());
}

// --- player states ------------------------------------------------------------

TEST(CAudioPlayerState, EachStateAsTheMainWindowSeesIt) {
  struct Case {
    const char* name;
    int before;
    int scrubbing;
    bool timerOn;
    int32_t state;
    int after;
    int stopMixCalls;
    bool songEnded;
  };
  const Case cases[] = {
      {"stop with the timer running", 1, 0, true, 0, 0, 1, false},
      {"stop without a timer", 1, 0, false, 0, 0, 0, false},
      {"stop while scrubbing", 1, 1, true, 0, 0, 1, false},
      {"play", 0, 0, false, 1, 1, 0, false},
      {"play while scrubbing", 2, 1, false, 1, 1, 0, false},
      {"pause", 1, 0, false, 2, 2, 0, false},
      {"pause while scrubbing", 1, 1, false, 2, 1, 0, false},
      {"end of stream", 1, 0, true, 3, 3, 0, true},
      {"unknown state 4", 1, 0, true, 4, 1, 0, false},
      {"unknown state -1", 2, 0, true, -1, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.timerOn = c.timerOn;
    TestPlayer p(host);
    p.lastState = c.before;
    p.scrubbing = c.scrubbing;
    p.OnPlayerState(c.state);
    PumpMessages(false);  // delivers a quit message posted by the handler
    EXPECT_EQ(p.lastState, c.after);
    EXPECT_EQ(host.stopMixCalls, c.stopMixCalls);
    EXPECT_EQ(host.songEnded, c.songEnded);
    EXPECT_EQ(host.quits.size(), c.songEnded ? 1u : 0u);
    EXPECT_TRUE(host.volumeLive.empty());
  }
}

TEST(CAudioPlayerState, EveryChangeOfWhatThePlayerShowsIsAnnouncedOnce) {
  // The desktop's media controls look again after each of these; the
  // equalizer dialog's answers change nothing they show.
  struct Case {
    const char* name;
    std::function<void(TestPlayer&)> notify;
    int changes;
  };
  const Case cases[] = {
      {"state", [](TestPlayer& p) { p.OnPlayerState(AudioEngine::kPlaying); }, 1},
      {"unknown state", [](TestPlayer& p) { p.OnPlayerState(9); }, 1},
      {"input", [](TestPlayer& p) { p.OnInputState(0); }, 1},
      {"output", [](TestPlayer& p) { p.OnOutputState(1); }, 1},
      {"position", [](TestPlayer& p) { p.OnInputPosition(10, kPosRange); }, 1},
      {"level", [](TestPlayer& p) { p.OnOutputLevel(40); }, 1},
      {"balance", [](TestPlayer& p) { p.OnOutputBalance(40); }, 0},
      {"equalizer", [](TestPlayer& p) { p.OnEqualizer(nullptr); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    TestPlayer p(host);
    c.notify(p);
    EXPECT_EQ(host.changes, c.changes);
  }
}

TEST(CAudioPlayerState, APauseWhileScrubbingLeavesThePlayerPlaying) {
  const std::string wav = WriteTone("player-scrub.wav", 8000 * 30);
  ASSERT_FALSE(wav.empty());
  FakeHost host;
  TestPlayer p(host);
  p.OpenInput(wav.c_str());
  p.Play();
  ASSERT_TRUE(p.PumpUntilSeen("PlayerState 1"));
  // The user grabs the position slider: the main window pauses the engine.
  p.scrubbing = 1;
  p.Pause();
  ASSERT_TRUE(p.PumpUntilSeen("PlayerState 2"));
  EXPECT_EQ(p.lastState, 1);
  // Released: seek, then resume because the state still says playing.
  p.scrubbing = 0;
  p.Seek(200, kPosRange);
  ASSERT_TRUE(p.PumpUntilSeen("InputPosition 200"));
  EXPECT_EQ(host.pos.pos(), 200);
  p.seen.clear();
  if (p.lastState == 1) p.Play();
  ASSERT_TRUE(p.PumpUntilSeen("PlayerState 1"));
  // A pause of the user's own is recorded.
  p.Pause();
  ASSERT_TRUE(p.PumpUntilSeen("PlayerState 2"));
  EXPECT_EQ(p.lastState, 2);
  std::remove(wav.c_str());
}

TEST(CAudioPlayerState, TheEndOfTheSongIsFlaggedBeforeTheQuitMessageArrives) {
  const std::string wav = WriteTone("player-short.wav", 800);
  ASSERT_FALSE(wav.empty());
  FakeHost host;
  host.timerOn = true;
  TestPlayer p(host);
  p.OpenInput(wav.c_str());
  p.Play();
  ASSERT_TRUE(p.PumpUntil([&] { return !host.quits.empty(); }));
  ASSERT_EQ(host.quits.size(), 1u);
  EXPECT_TRUE(host.quits[0].songEndedOnArrival);
  EXPECT_EQ(host.quits[0].wParam, 0u);
  EXPECT_EQ(host.quits[0].lParam, 0);
  EXPECT_EQ(p.lastState, 3);
  EXPECT_EQ(host.stopMixCalls, 0);  // the quit message ends the mix, not the player
  std::remove(wav.c_str());
}

// --- input and output -----------------------------------------------------------

TEST(CAudioPlayerLive, InputAndOutputStatesSetVolumeLive) {
  struct Case {
    bool input;
    int32_t state;
    std::vector<bool> live;
  };
  const Case cases[] = {
      {true, 0, {true}},  {true, 1, {false}},  {true, 2, {true}}, {true, -1, {true}},
      {false, 0, {true}}, {false, 1, {false}}, {false, 2, {}},    {false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input ? "input " : "output ") + std::to_string(c.state));
    FakeHost host;
    TestPlayer p(host);
    if (c.input) {
      p.OnInputState(c.state);
    } else {
      p.OnOutputState(c.state);
    }
    EXPECT_EQ(host.volumeLive, c.live);
  }
}

// --- main window sliders --------------------------------------------------------

TEST(CAudioPlayerSliders, PositionAndLevelMoveTheSliders) {
  struct Case {
    int32_t value;
    int32_t range;
    int pos;  // position slider after OnInputPosition
    int vol;  // volume slider after OnOutputLevel
  };
  const Case cases[] = {
      {0, 400, 0, 100},    {30, 400, 30, 70}, {100, 400, 100, 0},
      {250, 1000, 250, 0},  // the range is not used; the volume slider ends at its range
      {400, 400, 400, 0},
  };
  FakeHost host;
  TestPlayer p(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    p.OnInputPosition(c.value, c.range);
    p.OnOutputLevel(c.value);
    EXPECT_EQ(host.pos.pos(), c.pos);
    EXPECT_EQ(host.vol.pos(), c.vol);
  }
}

TEST(CAudioPlayerSliders, NotificationsWithoutSlidersAreDropped) {
  FakeHost host;
  host.pos.SetPos(123);
  host.vol.SetPos(45);
  host.withSliders = false;
  TestPlayer p(host);
  p.OnInputPosition(200, kPosRange);
  p.OnOutputLevel(10);
  EXPECT_EQ(host.pos.pos(), 123);
  EXPECT_EQ(host.vol.pos(), 45);
}

// --- equalizer dialog -----------------------------------------------------------

TEST(CAudioPlayerEq, TablesAndBalancesReachTheOpenDialogWhole) {
  FakeHost host;
  RecordingEq eq;
  host.eq = &eq;
  TestPlayer p(host);
  // Both halves differ byte by byte: the dialog gets the table as reported.
  EqualizerTable table{};
  for (int i = 0; i < kEqualizerTableSize; ++i) table[i] = static_cast<int8_t>(100 - 3 * i);
  p.OnEqualizer(table.data());
  p.OnEqualizer(nullptr);
  for (int balance : {0, 17, 50, 100}) p.OnOutputBalance(balance);
  ASSERT_EQ(eq.tables.size(), 2u);
  EXPECT_EQ(eq.tables[0], table);
  EXPECT_EQ(eq.tables[1], std::nullopt);
  EXPECT_EQ(eq.balances, (std::vector<int32_t>{0, 17, 50, 100}));
  // The main window's sliders are not the dialog's.
  EXPECT_EQ(host.vol.pos(), 0);
  EXPECT_EQ(host.pos.pos(), 0);
}

TEST(CAudioPlayerEq, NotificationsWhileTheDialogIsClosedAreDropped) {
  FakeHost host;
  RecordingEq eq;  // not handed out: the host says no dialog is open
  TestPlayer p(host);
  EqualizerTable table{};
  table[0] = -100;
  p.OnEqualizer(table.data());
  p.OnEqualizer(nullptr);
  p.OnOutputBalance(10);
  EXPECT_TRUE(eq.tables.empty());
  EXPECT_TRUE(eq.balances.empty());
  // Opened afterwards, it gets what comes next.
  host.eq = &eq;
  p.OnOutputBalance(20);
  EXPECT_EQ(eq.balances, std::vector<int32_t>{20});
}

TEST(CAudioPlayerEq, TheEnginesAnswersReachTheDialog) {
  FakeHost host;
  RecordingEq eq;
  host.eq = &eq;
  TestPlayer p(host);
  p.SetOutputVolume(30, 60, 255);
  p.RequestOutputVolume();
  EqualizerTable t{};
  t[0] = -100;
  t[14] = 25;
  t[40] = 7;
  p.SetEqualizer(t.data());
  p.RequestEqualizer();
  ASSERT_TRUE(p.PumpUntilSeen("Equalizer"));
  ASSERT_FALSE(eq.balances.empty());
  EXPECT_EQ(eq.balances.back(), 30);
  EXPECT_EQ(host.vol.pos(), 40);
  ASSERT_FALSE(eq.tables.empty());
  EXPECT_EQ(eq.tables.back(), t);
  p.SetEqualizer(nullptr);
  p.RequestEqualizer();
  ASSERT_TRUE(p.PumpUntilSeen("Equalizer none"));
  EXPECT_EQ(eq.tables.back(), std::nullopt);
}
