// The output's contract, run on every backend (the null twin, SDL's dummy
// driver, a private PulseAudio server), then what only the sound server's
// stream does: pause, flush and volume heard at once although the server
// holds half a second, the server going away, no server at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "tests/support/PulseServerTest.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr int kRate = 44100;
constexpr int16_t kTone = 8000;

// A square wave loud enough to tell from silence in every 10 ms.
std::vector<int16_t> Tone(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const int16_t v = (i / 50) % 2 ? kTone : -kTone;
    out[2 * i] = v;
    out[2 * i + 1] = v;
  }
  return out;
}

// Writes `seconds` of tone in blocks from a thread of its own, as the engine
// does; the last result of Write is kept.
class Writer {
 public:
  Writer(AudioOutput& out, double seconds) : out_(out) {
    thread_ = std::thread([this, seconds] {
      const uint64_t epoch = out_.epoch();
      const std::vector<int16_t> block = Tone(256);
      for (int done = 0; done < seconds * kRate && ok; done += 256) {
        ok = out_.Write(block.data(), 256, epoch);
      }
      if (ok) ok = out_.Drain(epoch);
      finished = true;
    });
  }
  // A case that ends early must not leave the writer waiting for room.
  ~Writer() {
    if (!finished) out_.Flush();
    Join();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> ok{true};
  std::atomic<bool> finished{false};

 private:
  AudioOutput& out_;
  std::thread thread_;
};

// Each case runs with its backend chosen as the player's users choose it.
// Only the "pulse" case starts a server.
class AudioOutputContract : public PulseServerTest,
                            public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    const std::string backend = GetParam();
    if (backend == "pulse") PulseServerTest::SetUp();
    if (!Started()) return;
    ::setenv("TUNEBOX_AUDIO", backend.c_str(), 1);
    out_ = AudioOutput::Open(AudioOutputFormat{kRate, 2});
    ASSERT_TRUE(out_);
    ASSERT_EQ(out_->driverName(), backend == "sdl" ? "dummy" : backend);
  }
  void TearDown() override {
    out_.reset();
    PulseServerTest::TearDown();
  }
  int64_t PlayedAfter(milliseconds wait) {
    std::this_thread::sleep_for(wait);
    return out_->PlayedFrames();
  }

  std::unique_ptr<AudioOutput> out_;
};

TEST_P(AudioOutputContract, PlaysAndDrainsEverythingInRealTime) {
  const auto start = Clock::now();
  Writer writer(*out_, 0.6);
  writer.Join();
  const auto took = Clock::now() - start;
  EXPECT_TRUE(writer.ok);
  EXPECT_EQ(out_->PlayedFrames(), (kRate * 6 / 10 + 255) / 256 * 256);
  // Drain waits for the device's share too: all of it has been heard.
  EXPECT_GE(took, milliseconds(500));
  EXPECT_LT(took, milliseconds(5000));
}

TEST_P(AudioOutputContract, FlushEndsTheEpochAndFreesAWaitingWriter) {
  Writer writer(*out_, 30);
  std::this_thread::sleep_for(milliseconds(300));
  const uint64_t before = out_->epoch();
  out_->Flush();
  writer.Join();
  EXPECT_FALSE(writer.ok);
  EXPECT_EQ(out_->epoch(), before + 1);
  const std::vector<int16_t> block = Tone(256);
  EXPECT_FALSE(out_->Write(block.data(), 256, before)) << "a frame of the old epoch";
  EXPECT_TRUE(out_->Write(block.data(), 256, out_->epoch()));
  EXPECT_TRUE(out_->Drain(out_->epoch()));
}

TEST_P(AudioOutputContract, PauseHoldsTheStreamAndResumeFinishesIt) {
  Writer writer(*out_, 1.5);
  std::this_thread::sleep_for(milliseconds(300));
  out_->SetPaused(true);
  // What the device asked for before the pause may still arrive; then nothing.
  const int64_t held = PlayedAfter(milliseconds(200));
  EXPECT_EQ(PlayedAfter(milliseconds(400)), held);
  EXPECT_FALSE(writer.finished);
  out_->SetPaused(false);
  writer.Join();
  EXPECT_TRUE(writer.ok);
  EXPECT_GT(out_->PlayedFrames(), held);
}

TEST_P(AudioOutputContract, BufferedTimeIsWhatIsQueuedAndNotYetHeard) {
  Writer writer(*out_, 3);
  std::this_thread::sleep_for(milliseconds(800));
  const int buffered = out_->BufferedMs();
  EXPECT_GT(buffered, 0);
  EXPECT_LT(buffered, 1200);
  out_->Flush();
}

INSTANTIATE_TEST_SUITE_P(Backends, AudioOutputContract, ::testing::Values("null", "sdl", "pulse"),
                         [](const auto& info) { return std::string(info.param); });

// --- the sound server's own stream ------------------------------------------

std::vector<int16_t> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The loudest sample of one channel over the last `ms` of a stereo recording.
int PeakOfLast(const std::vector<int16_t>& samples, int ms, int channel) {
  const size_t frames = samples.size() / 2;
  const size_t from = frames - std::min(frames, static_cast<size_t>(kRate * ms / 1000));
  int peak = 0;
  for (size_t i = from; i < frames; ++i) peak = std::max(peak, std::abs(samples[2 * i + channel]));
  return peak;
}

using PulseStream = PulseServerTest;

TEST_F(PulseStream, TheServerIsChosenWhenItAnswersAndKnowsThePlayer) {
  auto out = AudioOutput::Open(AudioOutputFormat{kRate, 2});
  ASSERT_EQ(out->driverName(), "pulse");
  EXPECT_TRUE(out->hasDeviceVolume());
  Writer writer(*out, 2);
  std::this_thread::sleep_for(milliseconds(300));
  const std::string inputs = server_->SinkInputs();
  EXPECT_NE(inputs.find("application.name = \"Tunebox\""), std::string::npos) << inputs;
  EXPECT_NE(inputs.find("application.icon_name = \"tunebox\""), std::string::npos) << inputs;
  EXPECT_NE(inputs.find("media.role = \"music\""), std::string::npos) << inputs;
  // The server holds a large buffer, which the output counts as not yet heard.
  EXPECT_GE(out->BufferedMs(), 250);
  out->Flush();
}

// The sink's monitor gives silence while nothing plays: the recorder runs once
// the file grows.
bool RecordingRuns(const std::string& path) {
  const auto limit = Clock::now() + std::chrono::seconds(20);
  struct stat info {};
  while (Clock::now() < limit) {
    if (stat(path.c_str(), &info) == 0 && info.st_size > 0) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

// What each control does, heard at the sink a moment later: with the server's
// half second of buffer played out first, the tone would go on.
struct Control {
  const char* name;
  void (*apply)(AudioOutput&);
  bool leftHeard;
  bool rightHeard;
};

void PrintTo(const Control& c, std::ostream* os) {
  *os << c.name;
}

class PulseControls : public PulseStream, public ::testing::WithParamInterface<Control> {};

TEST_P(PulseControls, AreHeardAtOnceWhateverTheServerHolds) {
  auto out = AudioOutput::Open(AudioOutputFormat{kRate, 2});
  ASSERT_EQ(out->driverName(), "pulse");
  const std::string recording = folder_ / "monitor.raw";
  auto recorder = server_->Record(recording);
  ASSERT_TRUE(RecordingRuns(recording));
  Writer writer(*out, 10);
  // The server's buffer fills up and the tone plays.
  std::this_thread::sleep_for(milliseconds(900));
  GetParam().apply(*out);
  std::this_thread::sleep_for(milliseconds(300));
  recorder.reset();
  const std::vector<int16_t> heard = ReadRaw(recording);
  ASSERT_GT(heard.size(), static_cast<size_t>(kRate));  // 0.5 s of stereo at least
  // The tone before, in the 200 ms up to the control.
  const std::vector<int16_t> before(heard.begin(), heard.end() - 2 * kRate * 350 / 1000);
  EXPECT_GT(PeakOfLast(before, 200, 0), kTone / 2);
  // The last 200 ms: from 100 ms after the control.
  EXPECT_EQ(PeakOfLast(heard, 200, 0) > kTone / 2, GetParam().leftHeard);
  EXPECT_EQ(PeakOfLast(heard, 200, 1) > kTone / 2, GetParam().rightHeard);
  out->Flush();
}

INSTANTIATE_TEST_SUITE_P(
    Stream, PulseControls,
    ::testing::Values(
        Control{"Pause", [](AudioOutput& o) { o.SetPaused(true); }, false, false},
        Control{"Flush",
                [](AudioOutput& o) {
                  o.SetPaused(true);
                  o.Flush();
                },
                false, false},
        Control{"Mute", [](AudioOutput& o) { o.SetDeviceVolume(0, 0); }, false, false},
        Control{"LeftOnly", [](AudioOutput& o) { o.SetDeviceVolume(1, 0); }, true, false},
        Control{"Nothing", [](AudioOutput&) {}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PulseStream, TheServerGoingAwayFailsTheOutputAndFreesTheWriter) {
  auto out = AudioOutput::Open(AudioOutputFormat{kRate, 2});
  ASSERT_EQ(out->driverName(), "pulse");
  Writer writer(*out, 30);
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(out->failed());
  server_->Kill();
  writer.Join();
  EXPECT_FALSE(writer.ok);
  EXPECT_TRUE(out->failed());
  out->SetPaused(true);  // the controls of a dead stream change nothing and
  out->SetDeviceVolume(0, 0);
  out->Flush();  // return at once
  EXPECT_EQ(out->BufferedFrames(), 0);
}

struct Choice {
  const char* forced;  // TUNEBOX_AUDIO, or null
  bool server;
  const char* driver;
};

void PrintTo(const Choice& c, std::ostream* os) {
  *os << (c.forced ? c.forced : "auto") << (c.server ? " with a server" : " without one");
}

class PulseChoice : public PulseStream, public ::testing::WithParamInterface<Choice> {};

TEST_P(PulseChoice, TheEngineTakesTheServerElseSdlElseTheNullOutput) {
  if (!GetParam().server) ::setenv("PULSE_SERVER", (folder_ / "no-server.sock").c_str(), 1);
  if (GetParam().forced) ::setenv("TUNEBOX_AUDIO", GetParam().forced, 1);
  const auto start = Clock::now();
  auto out = AudioOutput::Open(AudioOutputFormat{kRate, 2});
  EXPECT_EQ(out->driverName(), GetParam().driver);
  EXPECT_LT(Clock::now() - start, milliseconds(3000)) << "no server must not hold the player up";
}

INSTANTIATE_TEST_SUITE_P(
    Factory, PulseChoice,
    ::testing::Values(Choice{nullptr, true, "pulse"}, Choice{nullptr, false, "dummy"},
                      Choice{"pulse", true, "pulse"}, Choice{"pulse", false, "null"},
                      Choice{"sdl", true, "dummy"}, Choice{"null", true, "null"}),
    [](const auto& info) {
      return std::string(info.param.forced ? info.param.forced : "auto") +
             (info.param.server ? "WithServer" : "WithoutServer");
    });

}  // namespace
