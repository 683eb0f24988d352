// The feedback side through the engine: module checks, handler switching,
// snapshot content, rate limiting, slow handlers and pauses. The null
// output plays in real time, as the feedback timing needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "player/engine/AudioEngine.h"
#include "player/engine/FeedbackThread.h"
#include "tests/support/AudioFixtures.h"

using namespace audiotest;
using namespace std::chrono_literals;

namespace {

// The fake module writes this value into its log, so the expected "(window 77)" texts must change
// with it.
constexpr int kWindow = 77;

// One engine attached to the fake module, with the target and the song files it needs. The fake
// module's state is shared by all tests, so the constructor resets it before the engine exists;
// settings such as breakVersion or eventDelay must therefore be made after construction and before
// Attach.
struct FeedbackRun {
  FeedbackRun() {
    ResetFakeModule();
    engine = AudioEngine::Create(target, AudioEngineOptions{true}).take();
  }
  ~FeedbackRun() {
    // The engine goes first, so that it no longer uses the songs when they are removed.
    engine.reset();
    for (const auto& f : files) std::remove(f.c_str());
  }
  // Sets the rate, window, module and name before feedback starts, so the first handler is created
  // with all of them in place. WaitIdle waits for the engine only; a test that needs the feedback
  // thread to have acted must also use CatchUp or WaitForFake.
  void Attach(const char* name, int rate = 100, bool withWindow = true) {
    engine->SetFeedbackRate(rate);
    if (withWindow) engine->SetFeedbackEnvironmentInteger("CLIENT.FEEDBACK-WINDOW", kWindow);
    engine->RegisterFeedbackModule(FakeModuleAddress().c_str());
    engine->SetFeedbackHandlerName(name);
    engine->StartFeedback();
    engine->WaitIdle();
  }
  std::string Song(const std::string& name, int channels, const std::vector<int16_t>& samples,
                   int rate = 44100) {
    const std::string path = TempPath(name);
    WriteWav16(path, rate, channels, samples);
    files.push_back(path);
    return path;
  }
  std::vector<std::string> Log() {
    // The feedback thread may be adding entries meanwhile, so the list is copied under the lock
    // and the caller compares the copy without holding it.
    std::lock_guard lock(FakeModule().mutex);
    return FakeModule().log;
  }
  std::vector<FakeEvent> Events() {
    std::lock_guard lock(FakeModule().mutex);
    return FakeModule().events;
  }
  // Until the feedback thread has carried out everything asked of it so far.
  bool CatchUp() {
    return CatchUpWithFeedback(
        [&](const char* address) { engine->RegisterFeedbackModule(address); });
  }
  // Declared before the engine, which reports to it, so that it is built earlier and destroyed
  // later.
  FakeTarget target;
  std::unique_ptr<AudioEngine> engine;
  std::vector<std::string> files;
};

bool LogHas(const FakeModuleState& m, size_t n) {
  return m.log.size() >= n;
}

}  // namespace

TEST(FeedbackThread, ChecksTheModuleRecord) {
  FeedbackModule good{};
  FakeModuleInit(&good);
  EXPECT_TRUE(FeedbackThread::IsAcceptable(good));
  struct Case {
    const char* what;
    void (*spoil)(FeedbackModule&);
  };
  const Case cases[] = {
      {"other version", [](FeedbackModule& m) { m.version = 0x00030700; }},
      {"version in the wrong bits", [](FeedbackModule& m) { m.version = 0x0308; }},
      {"no probe", [](FeedbackModule& m) { m.probe = nullptr; }},
      {"no query", [](FeedbackModule& m) { m.query = nullptr; }},
      {"no create", [](FeedbackModule& m) { m.createInstance = nullptr; }},
      {"no destroy", [](FeedbackModule& m) { m.destroyInstance = nullptr; }},
      {"no event", [](FeedbackModule& m) { m.event = nullptr; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the good record, so a refusal can only come from the
    // one field it spoils.
    FeedbackModule m = good;
    c.spoil(m);
    EXPECT_FALSE(FeedbackThread::IsAcceptable(m)) << c.what;
  }
  // Other bits of the version and the optional operations do not matter.
  FeedbackModule relaxed = good;
  // Only the middle 16 bits count: 0xFF0308AA still has 0x0308 there, while 0x00030700 has 0x0307
  // and plain 0x0308 has 0x0003.
  relaxed.version = 0xFF0308AA;
  relaxed.start = relaxed.stop = nullptr;
  EXPECT_TRUE(FeedbackThread::IsAcceptable(relaxed));
}

TEST(FeedbackThread, ParsesTheRegistrationAddressAtFullWidth) {
  // This address needs more than 32 bits; a parser that went through a 32-bit type would return
  // 0x12345678.
  EXPECT_EQ(AudioEngine::ParseFunctionAddress("function@7fff12345678"), uintptr_t{0x7fff12345678});
  EXPECT_EQ(AudioEngine::ParseFunctionAddress("function@0040a0b0"), uintptr_t{0x40a0b0});
  // Refused are missing or non-hex digits, a trailing space, a wrong prefix, address zero, and a
  // number too large for 64 bits.
  for (const char* bad : {"function@", "function@xyz", "function@12 ", "func@1234", "",
                          "function@0", "function@1ffffffffffffffffff"}) {
    EXPECT_FALSE(AudioEngine::ParseFunctionAddress(bad)) << bad;
  }
  EXPECT_FALSE(AudioEngine::ParseFunctionAddress(nullptr));
}

TEST(FeedbackThread, NameIsOnlyRememberedUntilFeedbackStarts) {
  FeedbackRun run;
  run.engine->SetFeedbackEnvironmentInteger("CLIENT.FEEDBACK-WINDOW", kWindow);
  run.engine->RegisterFeedbackModule(FakeModuleAddress().c_str());
  run.engine->SetFeedbackHandlerName("fake-a");
  run.engine->SetFeedbackHandlerName("fake-b");
  // Without this wait the empty log would prove nothing, as the thread might not have looked at
  // the names yet.
  ASSERT_TRUE(run.CatchUp());
  EXPECT_TRUE(run.Log().empty());
  run.engine->StartFeedback();
  ASSERT_TRUE(WaitForFake([](const FakeModuleState& m) { return LogHas(m, 2); }));
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"create fake-b (window 77)", "start fake-b"}));
}

TEST(FeedbackThread, SwitchingStopsAndDestroysTheOldHandlerFirst) {
  FeedbackRun run;
  run.Attach("fake-a");
  // The names are given without waiting in between, so the log also shows that the requests are
  // carried out one by one in the order given, and none is skipped in favour of a later one.
  run.engine->SetFeedbackHandlerName("fake-b");
  run.engine->SetFeedbackHandlerName("fake-c");  // no module takes it
  run.engine->SetFeedbackHandlerName("fake-a");
  run.engine->SetFeedbackHandlerName("");          // destroys, creates nothing
  // The empty name has already removed the handler, so this failed creation has nothing to stop
  // and leaves no line in the log.
  run.engine->SetFeedbackHandlerName("fake-bee");  // probe accepts, create refuses
  run.engine->SetFeedbackHandlerName("fake-b");
  run.engine->WaitIdle();
  ASSERT_TRUE(WaitForFake([](const FakeModuleState& m) { return LogHas(m, 12); }));
  run.engine.reset();  // shutting down stops and destroys the last one
  EXPECT_EQ(run.Log(),
            (std::vector<std::string>{
                "create fake-a (window 77)", "start fake-a", "stop fake-a", "destroy fake-a",
                "create fake-b (window 77)", "start fake-b", "stop fake-b", "destroy fake-b",
                "create fake-a (window 77)", "start fake-a", "stop fake-a", "destroy fake-a",
                "create fake-b (window 77)", "start fake-b", "stop fake-b", "destroy fake-b"}));
}

TEST(FeedbackThread, RefusedModulesAndMissingWindowCreateNothing) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    FeedbackRun run;
    {
      // Variants 0 and 1 spoil the module record itself, variant 2 leaves it good and withholds
      // the window. The lock ends with this block, before Attach lets the feedback thread use the
      // module.
      std::lock_guard lock(FakeModule().mutex);
      FakeModule().breakVersion = variant == 0;
      FakeModule().dropEventOperation = variant == 1;
    }
    run.Attach("fake-a", 100, /*withWindow=*/variant != 2);
    // The thread has taken or refused the module and tried to create the
    // handler before the engine goes (which would stop it first).
    ASSERT_TRUE(run.CatchUp());
    run.engine.reset();
    if (variant == 2) {
      // Here the module was accepted and its create operation ran and refused, which leaves a
      // line. A refused module is not asked to create anything, so its log stays empty.
      EXPECT_EQ(run.Log(), (std::vector<std::string>{"refuse fake-a (no window)"}));
    } else {
      EXPECT_TRUE(run.Log().empty());
    }
  }
}

TEST(FeedbackThread, SnapshotsCarryTheFirstFramesAsSignedBytes) {
  struct Case {
    int channels;
    int16_t left, right;
    int8_t wantLeft, wantRight;
  };
  // Division by 256 rounds toward zero: -300 gives -1, not -2.
  for (const Case c : {Case{2, -300, 32767, -1, 127}, Case{2, -32768, 511, -128, 1},
                       Case{1, -32768, 0, -128, 0}}) {
    SCOPED_TRACE(c.channels);
    FeedbackRun run;
    std::vector<int16_t> samples;
    // A quarter of a second in which every frame is the same, so the expected bytes do not depend
    // on which frames a snapshot took.
    for (int i = 0; i < 44100 / 4; ++i) {
      samples.push_back(c.left);
      if (c.channels == 2) samples.push_back(c.right);
    }
    const auto song = run.Song("snap.wav", c.channels, samples);
    run.Attach("fake-a");
    run.engine->OpenInput(song.c_str());
    run.engine->Play();
    ASSERT_TRUE(WaitForFake([](const FakeModuleState& m) { return m.events.size() >= 3; }));
    for (const auto& e : run.Events()) {
      ASSERT_EQ(e.channels, c.channels);
      ASSERT_EQ(e.samplesPerChannel, 256);
      ASSERT_EQ(e.samples.size(), 256u * c.channels);
      // The channels lie one after the other, not interleaved: bytes 0 to 255 are the left channel
      // and, in stereo, 256 to 511 the right. Mono has only the first block.
      EXPECT_EQ(std::count(e.samples.begin(), e.samples.begin() + 256, c.wantLeft), 256);
      if (c.channels == 2) {
        EXPECT_EQ(std::count(e.samples.begin() + 256, e.samples.end(), c.wantRight), 256);
      }
    }
  }
}

TEST(FeedbackThread, RateLimitsTheSnapshots) {
  for (int rate : {100, 20}) {
    SCOPED_TRACE(rate);
    FeedbackRun run;
    const auto song = run.Song("rate.wav", 2, Sine16(44100, 2, 44100 / 2, 440, 0.5));
    run.Attach("fake-a", rate);
    run.engine->OpenInput(song.c_str());
    run.engine->Play();
    ASSERT_TRUE(run.target.WaitForState(3));
    // With the engine gone no more events can arrive, so the copy taken next is complete.
    run.engine.reset();
    const auto events = run.Events();
    // Half a second of sound at most gives rate / 2 snapshots (plus one at the edge).
    EXPECT_LE(static_cast<int>(events.size()), rate / 2 + 1);
    // The lower bound is loose because overdue snapshots may be dropped. Rate 100 must give 12 to
    // 51 events, rate 20 must give 2 to 11.
    EXPECT_GE(static_cast<int>(events.size()), rate / 8);
    for (size_t i = 1; i < events.size(); ++i) {
      // The spacing is checked on the snapshots' own moments, not on their delivery times: at
      // least 10 ms at rate 100 and 50 ms at rate 20.
      EXPECT_GE(events[i].moment - events[i - 1].moment, std::chrono::microseconds(1000000 / rate));
    }
  }
}

TEST(FeedbackThread, SlowHandlerSkipsInsteadOfFallingBehind) {
  FeedbackRun run;
  {
    std::lock_guard lock(FakeModule().mutex);
    FakeModule().eventDelay = 60ms;
  }
  const auto song = run.Song("slow.wav", 2, Sine16(44100, 2, 44100, 440, 0.5));
  run.Attach("fake-a");
  run.engine->OpenInput(song.c_str());
  run.engine->Play();
  ASSERT_TRUE(run.target.WaitForState(3));
  // Read before the reset, since the counter belongs to the engine.
  const uint64_t produced = run.engine->feedback().produced();
  run.engine.reset();
  const auto events = run.Events();
  // One second: about 86 snapshots made, at most one per 60 ms delivered.
  EXPECT_GT(produced, 40u);
  // 1000 / 60 is 16, so at most 18 events may arrive. With more than 40 produced, the rest must
  // have been skipped rather than delivered late.
  EXPECT_LE(events.size(), 1000u / 60 + 2);
  EXPECT_GE(events.size(), 3u);
  // Each delivered snapshot was the oldest due one, so the moments rise.
  for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].moment, events[i - 1].moment);
}

TEST(FeedbackThread, NothingArrivesWhilePausedOrStopped) {
  FeedbackRun run;
  // Five seconds of sound, so the song cannot run out during the two 250 ms waits and make the
  // silence look like the effect of Pause or Stop.
  const auto song = run.Song("pause.wav", 2, Sine16(44100, 2, 44100 * 5, 440, 0.5));
  run.Attach("fake-a");
  run.engine->OpenInput(song.c_str());
  run.engine->Play();
  ASSERT_TRUE(WaitForFake([](const FakeModuleState& m) { return m.events.size() >= 3; }));
  run.engine->Pause();
  ASSERT_TRUE(run.target.WaitForState(2));
  ASSERT_TRUE(run.CatchUp());  // an event already being delivered has ended
  const size_t atPause = run.Events().size();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(run.Events().size(), atPause);
  // Resuming delivers again, the held snapshots moved by the pause.
  run.engine->Play();
  // Counted from atPause, because the events from before the pause are still in the list and would
  // satisfy a plain minimum at once.
  ASSERT_TRUE(
      WaitForFake([&](const FakeModuleState& m) { return m.events.size() >= atPause + 3; }));
  run.engine->Stop();
  // The order matters: first the engine has to carry out the stop, then CatchUp lets a delivery
  // already under way finish. Only after both is the count final.
  run.engine->WaitIdle();
  ASSERT_TRUE(run.CatchUp());
  const size_t atStop = run.Events().size();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(run.Events().size(), atStop);
}
