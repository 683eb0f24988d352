#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "player/engine/OutputGainStage.h"

namespace {

constexpr int kRate = 44100;

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * sizeof(int16_t));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

std::vector<int16_t> RunSettled(int balance, int level, int channels,
                                const std::vector<int16_t>& in) {
  OutputGainStage stage;
  stage.SetRate(kRate);
  stage.Set(balance, level, 100);
  stage.Settle();
  auto bytes = Bytes(in);
  stage.Process(bytes.data(), static_cast<int>(in.size()) / channels, channels);
  return Samples(bytes);
}

TEST(OutputGainStage, AppliesLevelAndBalanceWithTheEnginesRounding) {
  struct Case {
    const char* what;
    int balance, level, channels;
    std::vector<int16_t> in, out;
  };
  const std::vector<Case> cases = {
      {"unity leaves every value alone",
       50,
       100,
       2,
       {-32768, 32767, 1, -1},
       {-32768, 32767, 1, -1}},
      // Level 50 is a quarter; halves round away from zero.
      {"level 50", 50, 50, 2, {3, -3, 2, -2, 32767, -32768}, {1, -1, 1, -1, 8192, -8192}},
      {"level 0 is silence", 50, 0, 2, {32767, -32768, 5, -5}, {0, 0, 0, 0}},
      {"balance right mutes the left", 100, 100, 2, {1000, 1000, -7, -7}, {0, 1000, 0, -7}},
      {"mono follows the left side", 0, 50, 1, {400, -400, 4}, {100, -100, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunSettled(c.balance, c.level, c.channels, c.in), c.out);
  }
}

TEST(OutputGainStage, GlidesAcrossCallsAndBuffersOfAnyLength) {
  // 3000 frames in one call (more than one inner chunk) and in uneven calls
  // give the same fall from full to silence over about 10 ms.
  const std::vector<int16_t> in(2 * 3000, 20000);
  auto whole = [&](const std::vector<int>& calls) {
    OutputGainStage stage;
    stage.SetRate(kRate);
    stage.Set(50, 0, 100);
    auto bytes = Bytes(in);
    int at = 0;
    for (int n : calls) {
      stage.Process(bytes.data() + at * 4, n, 2);
      at += n;
    }
    return Samples(bytes);
  };
  const auto once = whole({3000});
  EXPECT_EQ(once, whole({1, 255, 257, 700, 1787}));
  EXPECT_GT(once[0], 19900);
  EXPECT_EQ(once[2 * 440 + 1], once[2 * 440]);  // both channels alike
  EXPECT_EQ(once[2 * 450], 0);
  EXPECT_EQ(once[2 * 2999 + 1], 0);
  for (size_t i = 2; i < once.size(); i += 2) EXPECT_LE(once[i], once[i - 2]);
}

// An output whose device is the test itself: frames leave only when the
// test pulls them.
class PulledOutput final : public AudioOutput {
 public:
  PulledOutput() : AudioOutput(AudioOutputFormat{kRate, 2}, 4096, 0) {}
  ~PulledOutput() override { Close(); }
  bool isNull() const override { return true; }
  std::string driverName() const override { return "test"; }
  std::vector<int16_t> Take(int frames) {
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
    Pull(bytes.data(), static_cast<int>(bytes.size()), false);
    return Samples(bytes);
  }

 private:
  void PausedChanged(bool) override {}
};

TEST(OutputGainStage, AChangeReachesFramesAlreadyQueued) {
  // Volume acts as the device takes the frames, so it is heard after the
  // device's own buffer, not after the whole queue.
  PulledOutput out;
  OutputGainStage stage;
  stage.SetRate(kRate);
  const std::vector<int16_t> frames(2 * 3000, 1000);
  ASSERT_TRUE(out.Write(frames.data(), 3000, out.epoch()));
  EXPECT_EQ(out.Take(1000), std::vector<int16_t>(2 * 1000, 1000));  // no stage yet: untouched
  out.SetStage(&stage);
  stage.Set(50, 50, 100);
  stage.Settle();
  EXPECT_EQ(out.Take(1000), std::vector<int16_t>(2 * 1000, 250));
  stage.Set(50, 0, 100);
  stage.Settle();
  EXPECT_EQ(out.Take(1000), std::vector<int16_t>(2 * 1000, 0));
  // The queue is empty now: the stage leaves the device's silence as it is.
  out.SetStage(nullptr);
  EXPECT_EQ(out.Take(10), std::vector<int16_t>(2 * 10, 0));
}

}  // namespace
