// The engine on a sound server of the test's own: level and balance become
// the server's stream volume, and a server that goes away mid-song stops the
// song with an output error, after which PLAY plays again on what is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

#include "player/engine/AudioEngine.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PulseServerTest.h"

using namespace audiotest;

namespace {

constexpr int kRate = 44100;

class EngineOnPulse : public PulseServerTest {
 protected:
  void SetUp() override {
    PulseServerTest::SetUp();
    if (!Started()) return;
    wav_ = folder_ / "song.wav";
    ASSERT_TRUE(WriteWav16(wav_, kRate, 2, Sine16(kRate, 2, kRate * 20, 440, 0.3)));
    engine_ = AudioEngine::Create(target_).take();
    engine_->SetPlayerMode(AudioEngine::kModeReleaseOutputWhenStopped);
    engine_->OpenInput(wav_.c_str());
  }
  void TearDown() override {
    engine_.reset();
    PulseServerTest::TearDown();
  }
  // The first stream's volume as pactl prints it: "LEFT RIGHT" in the
  // server's units (65536 is full level).
  std::string StreamVolume() {
    const std::string inputs = server_->SinkInputs();
    std::smatch m;
    const std::regex line("\\n\\s*Volume: front-left: (\\d+) [^\\n]*front-right: (\\d+) ");
    if (!std::regex_search(inputs, m, line)) return "";
    return std::string(m[1]) + " " + std::string(m[2]);
  }
  bool VolumeBecomes(const std::string& volume) {
    for (int i = 0; i < 200; ++i) {
      if (StreamVolume() == volume) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string wav_;
  FakeTarget target_;
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(EngineOnPulse, LevelAndBalanceAreTheStreamsVolumeInTheServer) {
  engine_->Play();
  ASSERT_TRUE(target_.WaitForState(1));
  EXPECT_TRUE(VolumeBecomes("65536 65536")) << StreamVolume();
  engine_->SetOutputVolume(50, 0, 100);  // mute
  EXPECT_TRUE(VolumeBecomes("0 0")) << StreamVolume();
  engine_->SetOutputVolume(100, 100, 100);  // full right: the left side is silent
  EXPECT_TRUE(VolumeBecomes("0 65536")) << StreamVolume();
  engine_->SetOutputVolume(50, 100, 100);
  EXPECT_TRUE(VolumeBecomes("65536 65536")) << StreamVolume();
}

TEST_F(EngineOnPulse, ThePositionCountsWhatTheServerStillHolds) {
  // The position is what has been heard: never ahead of the time since PLAY,
  // although the engine has decoded the server's half second (and more) ahead.
  // A loaded machine may only hold it further back.
  const auto start = std::chrono::steady_clock::now();
  engine_->Play();
  int32_t last = -1;
  constexpr int kStepMs = 20 * 1000 / AudioEngine::kPositionRange;  // 20 s song
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
    for (const auto& n : target_.Snapshot()) {
      if (n.kind == EngineNotificationKind::InputPosition) last = n.a;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_LE(last * kStepMs, elapsed.count() + kStepMs) << "heard before it was played";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(last, 0);
}

TEST_F(EngineOnPulse, TheServerGoingAwayStopsTheSongAndPlayPlaysAgain) {
  engine_->Play();
  ASSERT_TRUE(target_.WaitForState(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  target_.Take();
  server_->Kill();
  ASSERT_TRUE(target_.WaitFor([](const std::vector<EngineNotification>& seen) {
    return std::any_of(seen.begin(), seen.end(), [](const EngineNotification& n) {
      return n.kind == EngineNotificationKind::OutputState && n.a == 1;
    });
  }));
  EXPECT_EQ(WithoutPositions(target_.Take()),
            (std::vector<std::string>{"PlayerState 0", "OutputError", "OutputState 1"}));
  // No server now: SDL takes over (its dummy driver here).
  engine_->Play();
  ASSERT_TRUE(target_.WaitForState(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine_->Stop();
  engine_->WaitIdle();
  EXPECT_EQ(WithoutPositions(target_.Take()),
            (std::vector<std::string>{"OutputState 0", "PlayerState 1", "PlayerState 0",
                                      "OutputState 1"}));
}

}  // namespace
