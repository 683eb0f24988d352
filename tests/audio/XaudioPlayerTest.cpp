// The wrapper: notifications reach the On... methods on the thread that runs
// the message loop, the version check, and an orderly shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/window/HiddenWindow.h"
#include "platform/window/Input.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"
#include "player/audio/XaudioPlayer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/WaitUntil.h"

using namespace audiotest;

namespace {

// Turns each overridden notification into a line of text in seen, so a test can compare order and
// arguments in one vector. Nothing arrives by itself: the handlers run while the test pumps
// messages.
class RecordingPlayer : public XaudioPlayer {
 public:
  RecordingPlayer() : XaudioPlayer(nullptr, AudioEngineOptions{true}) {}
  explicit RecordingPlayer(uint32_t expectedVersion)
      : XaudioPlayer(nullptr, AudioEngineOptions{true}, expectedVersion) {}

  std::vector<std::string> seen;
  // Sticky: Record ORs into it, so one call on a wrong thread keeps it true for the rest of the
  // test.
  bool offThread = false;

  // Runs the loop until `count` notifications arrived (or a generous limit).
  bool PumpUntil(size_t count) {
    // The count is the total since construction, not the number of new notifications, and more
    // than count may be there on return. Pumping happens on the calling thread, which is why the
    // handlers are expected there too.
    return WaitUntil([&] { return seen.size() >= count; }, kWaitUntilLimit,
                     [] { PumpMessages(false); });
  }
  // As the engine's relay delivers a notification without data.
  void Deliver(EngineNotificationKind kind) {
    Message m;
    // The message id is the first engine id plus the numeric value of the kind, so the enum and
    // the id range must keep the same order. Dispatch bypasses the queue, so callers can check the
    // effect without pumping.
    m.id = kMsgEngineNotifyFirst + static_cast<MessageId>(kind);
    Dispatch(m);
  }

 protected:
  void Record(const std::string& s) {
    offThread |= std::this_thread::get_id() != owner_;
    seen.push_back(s);
  }
  void OnReady() override { Record("Ready"); }
  void OnPlayerState(int32_t s) override { Record("PlayerState " + std::to_string(s)); }
  void OnInputState(int32_t s) override { Record("InputState " + std::to_string(s)); }
  void OnInputPosition(int32_t o, int32_t r) override {
    Record("InputPosition " + std::to_string(o) + "/" + std::to_string(r));
  }
  void OnOutputState(int32_t s) override { Record("OutputState " + std::to_string(s)); }
  void OnOutputBalance(int32_t b) override { Record("OutputBalance " + std::to_string(b)); }
  void OnOutputLevel(int32_t l) override { Record("OutputLevel " + std::to_string(l)); }
  void OnEqualizer(const int8_t* t) override {
    // The first and last of the 64 entries stand for the table, which shows that both ends
    // arrived; a null table is how "no equalizer" is reported.
    Record(t ? "Equalizer " + std::to_string(t[0]) + "," + std::to_string(t[63])
             : "Equalizer none");
  }

 private:
  // Initialised during construction, so the constructing thread is the one the handlers are
  // measured against.
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace

TEST(XaudioPlayer, DeliversNotificationsOnTheLoopThread) {
  const std::string wav = TempPath("wrapper.wav");
  ASSERT_TRUE(WriteWav16(wav, 8000, 2, Sine16(8000, 2, 800, 440, 0.5)));
  RecordingPlayer p;
  char expectName[32];
  // The class name carries the id of the creating thread in eight hex digits; with the prefix that
  // makes 13 characters, well inside the buffer.
  std::snprintf(expectName, sizeof expectName, "XaWrW%08x", static_cast<unsigned>(gettid()));
  EXPECT_EQ(p.className, expectName);
  EXPECT_TRUE(IsWindow(p.window));
  // Ready has to come first; the commands below are sent only after it.
  ASSERT_TRUE(p.PumpUntil(1));
  p.SetOutputVolume(40, 60, 255);
  p.RequestOutputVolume();
  EqualizerTable t{};
  t[0] = -100;
  t[63] = 55;
  p.SetEqualizer(t.data());
  p.RequestEqualizer();
  // Setting null after a table must change the answer to the second request, while the first
  // request still reports the table set before it.
  p.SetEqualizer(nullptr);
  p.RequestEqualizer();
  p.OpenInput(wav.c_str());
  p.Seek(100, 400);
  p.Play();
  // Nine is Ready, two answers to the volume request (balance 40, level 60), two equalizer answers
  // and four from opening, seeking and playing.
  ASSERT_TRUE(p.PumpUntil(9));
  // Only the first nine are compared, because playback may add further notifications during the
  // same pump.
  const std::vector<std::string> head(p.seen.begin(), p.seen.begin() + 9);
  EXPECT_EQ(head,
            (std::vector<std::string>{"Ready", "OutputBalance 40", "OutputLevel 60",
                                      "Equalizer -100,55", "Equalizer none", "InputState 0",
                                      "InputPosition 100/400", "OutputState 0", "PlayerState 1"}));
  EXPECT_FALSE(p.offThread);
  std::remove(wav.c_str());
}

TEST(XaudioPlayer, DestructionWhilePlayingStopsEverything) {
  const std::string wav = TempPath("wrapper-long.wav");
  ASSERT_TRUE(WriteWav16(wav, 8000, 2, Sine16(8000, 2, 8000 * 10, 440, 0.5)));
  WindowHandle window;
  {
    RecordingPlayer p;
    // Copied out because the player is gone when the handle is checked.
    window = p.window;
    p.OpenInput(wav.c_str());
    p.Play();
    // Waits for Ready and three more notifications, so the destructor meets an engine already at
    // work.
    ASSERT_TRUE(p.PumpUntil(4));
  }
  EXPECT_FALSE(IsWindow(window));
  // Messages still queued for the gone window are dropped, not dispatched.
  PumpMessages(false);
  std::remove(wav.c_str());
}

TEST(XaudioPlayer, AnOutputErrorIsSaidOnceAndThePlayerStaysUsable) {
  std::vector<std::string> boxes;
  XaudioPlayer::SetMessageBoxHook(
      [&](const char* t, const char* c) { boxes.push_back(std::string(c) + ": " + t); });
  RecordingPlayer p;
  ASSERT_TRUE(p.PumpUntil(1));
  p.Deliver(EngineNotificationKind::OutputError);
  p.Deliver(EngineNotificationKind::OutputError);
  // The hook refers to the local vector, so it is removed before that goes out of scope.
  XaudioPlayer::SetMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("Xaudio Error: ") +
                                             XaudioPlayer::kOutputLostText}));
  // The engine still answers.
  p.RequestOutputVolume();
  // Three is Ready plus balance and level; the two errors add nothing to seen, as no override
  // records them.
  EXPECT_TRUE(p.PumpUntil(3));
}

TEST(XaudioPlayer, VersionMismatchShowsTheMessageAndThrows) {
  std::string text, title;
  XaudioPlayer::SetMessageBoxHook([&](const char* t, const char* c) {
    text = t;
    title = c;
  });
  try {
    RecordingPlayer p(0x00020000);
    FAIL() << "no exception";
  } catch (const XaudioException& e) {
    EXPECT_EQ(e.code(), XaudioException::kVersionMismatch);
  }
  XaudioPlayer::SetMessageBoxHook(nullptr);
  EXPECT_EQ(text, "Xaudio DLL API version mismatch");
  EXPECT_EQ(title, "Xaudio Error");
  EXPECT_EQ(XaudioException(XaudioException::kOutOfMemory).code(), -100);
}

TEST(XaudioPlayer, VersionMismatchWithoutAHookShowsTheLayersMessageBox) {
  // The box runs modally inside the constructor; a timer looks at it there
  // and answers it with Enter.
  std::string title;
  bool topmost = false;
  // The handler refers to sink while sink is still being initialised. That works because it
  // touches sink only for a timer message, and the timer is set after Create has returned.
  HiddenWindow sink = HiddenWindow::Create([&](const Message& m) -> LResult {
    if (m.id != kMsgTimer) return 0;
    // Stopped first, so the handler acts on one tick only.
    KillTimer(sink.handle(), 1);
    if (Window* box = Window::GetActiveWindow()) {
      title = box->text();
      topmost = box->topmost();
    }
    KeyEvent enter;
    enter.key = Key::Enter;
    // Press and release go in as a pair; without the Enter the modal box would keep the
    // constructor waiting.
    WindowSystem::Get().InjectKey(enter, true);
    WindowSystem::Get().InjectKey(enter, false);
    return 0;
  });
  ASSERT_TRUE(SetTimer(sink.handle(), 1, 1));
  EXPECT_THROW(RecordingPlayer p(0x00020000), XaudioException);
  EXPECT_EQ(title, "Xaudio Error");
  EXPECT_TRUE(topmost);
  sink.Destroy();
}
