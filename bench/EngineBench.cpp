// Audio engine costs: the equalizer at 44.1 kHz stereo with every band in
// use, request-to-notification latency through the wrapper's hidden window,
// and feedback delivery lateness with a real-time output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "player/audio/XaudioPlayer.h"
#include "player/engine/AudioEngine.h"
#include "player/engine/Equalizer.h"
#include "tools/engine-play/LatenessProbe.h"

namespace {

// Registers three benchmarks that share only the sample rate below. The first feeds a synthetic
// sine straight through an equalizer. The second sends a request and pumps this thread's messages
// until the player's callback has counted an answer. The third writes a WAV file, plays it through
// a whole engine while a probe module receives feedback, blocks until the engine reports the end,
// then turns the probe's sorted lateness values into counters.
constexpr int kRate = 44100;

// The inverted rate yields 100 * seconds / iterations: 200 iterations in one second give 2 per
// second, inverted to 0.5 per cent.
void BM_EqualizerOneSecondStereo(benchmark::State& state) {
  Equalizer eq(kRate, 2);
  EqualizerTable t;
  // Spreads the entries over -100 to 100, which int8_t holds: entry 0 is -100, entry 1 is -63,
  // entry 6 wraps to -79.
  for (int i = 0; i < kEqualizerTableSize; ++i) t[i] = static_cast<int8_t>((i * 37) % 201 - 100);
  eq.SetTable(t.data());
  eq.Settle();
  std::vector<float> second(2 * kRate);
  for (int i = 0; i < kRate; ++i) {
    second[2 * i] = second[2 * i + 1] =
        static_cast<float>(8000 * std::sin(2 * std::numbers::pi * 440 * i / kRate));
  }
  std::vector<float> work;
  for (auto _ : state) {
    // Restores the input, since Process is handed the buffer itself and would otherwise filter its
    // own output again; the copy counts in the measured time.
    work = second;
    // In the engine's block size.
    for (int at = 0; at < kRate; at += AudioEngine::kBlockFrames) {
      // Samples are interleaved, so frame at starts at index 2 * at; min shortens the last block
      // when the second is no multiple of the block size.
      eq.Process(work.data() + 2 * at, std::min(AudioEngine::kBlockFrames, kRate - at));
    }
    benchmark::DoNotOptimize(work.data());
  }
  // Seconds of processing per second of sound, as per cent of one core.
  state.counters["core_percent"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EqualizerOneSecondStereo)->Unit(benchmark::kMillisecond);

class TimingPlayer : public XaudioPlayer {
 public:
  TimingPlayer() : XaudioPlayer(nullptr, AudioEngineOptions{true}) {}
  int answers = 0;

 protected:
  void OnOutputLevel(int32_t) override { ++answers; }
};

void BM_RequestToNotificationLatency(benchmark::State& state) {
  TimingPlayer p;
  std::vector<double> ms;
  for (auto _ : state) {
    // Read before the request, so an answer that arrives at once still ends the wait.
    const int before = p.answers;
    const auto t0 = std::chrono::steady_clock::now();
    p.RequestOutputVolume();
    while (p.answers == before) PumpMessages(true);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_RequestToNotificationLatency)->Iterations(2000);

// The flag is kept under the mutex, so an end posted before WaitEnd is not lost. Nothing resets
// it, so each playback needs a new Waiter.
class Waiter : public NotificationTarget {
 public:
  void Post(const EngineNotification& n) override {
    std::lock_guard lock(mutex_);
    if (n.kind == EngineNotificationKind::PlayerState && n.a == 3) ended_ = true;
    changed_.notify_all();
  }
  void WaitEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

void BM_FeedbackDeliveryLateness(benchmark::State& state) {
  // Three seconds of sound into the null output, which plays in real time.
  const std::string path = "/tmp/tb-bench-feedback-" + std::to_string(::getpid()) + ".wav";
  {
    std::vector<int16_t> s(2 * 3 * kRate);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    FILE* f = std::fopen(path.c_str(), "wb");
    auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // RIFF's size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus 529200
    // bytes of samples, makes 529236.
    put32(static_cast<uint32_t>(36 + s.size() * 2));
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(2);
    put32(kRate);
    put32(kRate * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(static_cast<uint32_t>(s.size() * 2));
    std::fwrite(s.data(), 2, s.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    lateness_probe::TakeSortedLatenessMs();
    // Declared before the engine, which is given a reference to it, so it is destroyed after the
    // engine.
    Waiter w;
    auto engine = AudioEngine::Create(w, AudioEngineOptions{true}).take();
    engine->SetFeedbackRate(100);
    engine->RegisterFeedbackModule(lateness_probe::RegistrationText().c_str());
    engine->SetFeedbackHandlerName(lateness_probe::kHandlerName);
    engine->StartFeedback();
    engine->OpenInput(path.c_str());
    engine->Play();
    w.WaitEnd();
    // Destroys the engine before the lateness values are collected below.
    engine.reset();
  }
  std::remove(path.c_str());
  const std::vector<double> lateness = lateness_probe::TakeSortedLatenessMs();
  if (!lateness.empty()) {
    state.counters["events"] = static_cast<double>(lateness.size());
    state.counters["median_ms"] = lateness[lateness.size() / 2];
    // The index stays below the size: 300 values pick index 285.
    state.counters["p95_ms"] = lateness[lateness.size() * 95 / 100];
  }
}
BENCHMARK(BM_FeedbackDeliveryLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
