// engine-play: plays one file through the audio engine, printing every
// notification as it arrives, for manual checks and benchmarks.
//
//   engine-play [options] FILE
//     --eq N          every band of both channels at N steps (-100 ... 100)
//     --eq-table LIST 64 comma-separated band values
//     --level N       output level 0 ... 100
//     --balance N     balance 0 ... 100 (50 is the centre)
//     --feedback      attach a counting feedback handler (rate 100)
//     --handler-cost MS  milliseconds each feedback event spends
//     --seek N        seek to N/400 after starting
//     --seconds S     stop after S seconds of playing
//     --null          never open a sound device
//     --quiet         print no position reports
// At the end it prints the feedback figures: events delivered and the
// lateness (delivery time minus the snapshot's moment) median and 95th percentile.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/engine/AudioEngine.h"
#include "tools/engine-play/LatenessProbe.h"

namespace {

// Hands notifications from whichever thread posts them to the main loop, in arrival order. Posting
// only queues a copy and wakes the reader, so slow printing does not hold up the poster while it
// writes.
class PrintingTarget : public NotificationTarget {
 public:
  void Post(const EngineNotification& n) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(n);
    changed_.notify_all();
  }
  bool Next(EngineNotification& n, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping and after each wake-up, so an item queued earlier is
    // found at once and a spurious wake-up does not count. A wait of 0 makes this a plain poll. On
    // false, n is left untouched.
    if (!changed_.wait_for(lock, wait, [&] { return !queue_.empty(); })) return false;
    n = queue_.front();
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<EngineNotification> queue_;
};

const char* Describe(EngineNotificationKind k) {
  switch (k) {
    case EngineNotificationKind::Ready:
      return "OnReady";
    case EngineNotificationKind::PlayerState:
      return "OnPlayerState";
    case EngineNotificationKind::InputState:
      return "OnInputState";
    case EngineNotificationKind::OutputState:
      return "OnOutputState";
    case EngineNotificationKind::InputPosition:
      return "OnInputPosition";
    case EngineNotificationKind::OutputBalance:
      return "OnOutputBalance";
    case EngineNotificationKind::OutputLevel:
      return "OnOutputLevel";
    case EngineNotificationKind::Equalizer:
      return "OnEqualizer";
    case EngineNotificationKind::OutputError:
      return "OnOutputError";
  }
  return "?";
}

// Returns the exit code so that main can leave with it directly: 2 for a bad command line, against
// 1 for an engine that cannot be made or a file that cannot be played.
int Usage() {
  std::fprintf(
      stderr,
      "usage: engine-play [--eq N] [--eq-table LIST] [--level N] [--balance N] [--feedback]\n"
      "                   [--handler-cost MS] [--seek N] [--seconds S] [--null] [--quiet] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  bool eq = false, feedback = false, quiet = false, nullOut = false;
  EqualizerTable table{};
  // -1 stands for "not given" in these and in seconds below; the later tests are for >= 0, so a
  // negative number on the command line has the same effect as leaving the option out.
  int level = -1, balance = -1, seek = -1;
  double seconds = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures i by reference and moves it onto the operand, so the loop's own ++i then steps past
    // it. With "--seek 200 FILE", i goes from 1 to 2 here and the next round reads FILE at 3.
    // Gives null when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--eq") {
      const char* v = value();
      if (!v) return Usage();
      table.fill(static_cast<int8_t>(std::clamp(std::atoi(v), -100, 100)));
      eq = true;
    } else if (a == "--eq-table") {
      const char* v = value();
      if (!v) return Usage();
      std::string list = v;
      size_t at = 0;
      // atoi stops at the comma, and at then moves just past it. "10,-20,300" is read at offsets
      // 0, 3 and 7 and gives 10, -20 and 100 after clamping. Bands the list does not reach keep
      // their value, 0 or that of an earlier --eq; numbers beyond the table are ignored. After a
      // trailing comma, at equals the list's length and atoi reads the terminator as 0.
      for (int k = 0; k < kEqualizerTableSize && at <= list.size(); ++k) {
        table[k] = static_cast<int8_t>(std::clamp(std::atoi(list.c_str() + at), -100, 100));
        const size_t comma = list.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      eq = true;
    } else if (a == "--level") {
      const char* v = value();
      if (!v) return Usage();
      level = std::atoi(v);
    } else if (a == "--balance") {
      const char* v = value();
      if (!v) return Usage();
      balance = std::atoi(v);
    } else if (a == "--seek") {
      const char* v = value();
      if (!v) return Usage();
      seek = std::atoi(v);
    } else if (a == "--seconds") {
      const char* v = value();
      if (!v) return Usage();
      seconds = std::atof(v);
    } else if (a == "--handler-cost") {
      const char* v = value();
      if (!v) return Usage();
      lateness_probe::SetHandlerCost(std::chrono::milliseconds(std::atoi(v)));
    } else if (a == "--feedback") {
      feedback = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--null") {
      nullOut = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      // With several file names the last one wins.
      file = a;
    }
  }
  if (file.empty()) return Usage();

  // Declared before the engine so that it is destroyed after it, on the early returns too: the
  // engine posts to it for as long as it runs.
  PrintingTarget target;
  AudioEngineOptions options;
  options.nullOutput = nullOut;
  auto made = AudioEngine::Create(target, options);
  if (!made) {
    std::fprintf(stderr, "engine-play: %s\n", made.error().c_str());
    return 1;
  }
  auto engine = made.take();
  engine->SetPlayerMode(AudioEngine::kModeReleaseOutputWhenStopped);
  // The probe is attached before the input is opened, so feedback is already on when playing
  // starts.
  if (feedback) {
    engine->SetFeedbackRate(100);
    engine->RegisterFeedbackModule(lateness_probe::RegistrationText().c_str());
    engine->SetFeedbackHandlerName(lateness_probe::kHandlerName);
    engine->StartFeedback();
  }
  if (eq) engine->SetEqualizer(table.data());
  if (level >= 0 || balance >= 0) {
    // One call carries both settings, so the one that was not asked for is passed as kUnchanged
    // rather than as its -1.
    engine->SetOutputVolume(balance >= 0 ? balance : AudioEngine::kUnchanged,
                            level >= 0 ? level : AudioEngine::kUnchanged, AudioEngine::kUnchanged);
  }
  engine->OpenInput(file.c_str());
  engine->Play();
  if (seek >= 0) engine->Seek(seek, AudioEngine::kPositionRange);

  // The --seconds limit counts from here, after the open, play and seek requests, not from the
  // first sound heard.
  const auto started = std::chrono::steady_clock::now();
  bool opened = false, ended = false;
  int status = 0;
  while (!ended) {
    EngineNotification n;
    if (!target.Next(n, std::chrono::milliseconds(200))) {
      engine->WaitIdle();
      if (!opened && !target.Next(n, std::chrono::milliseconds(0))) {
        std::fprintf(stderr, "engine-play: cannot play %s\n", file.c_str());
        return 1;
      }
      // The limit is tested here as well as on position reports, so it still applies when no
      // notifications come. Resetting seconds to -1 makes the stop request go out once; the loop
      // then runs on until the player state reports the end.
      if (seconds >= 0 &&
          std::chrono::steady_clock::now() - started > std::chrono::duration<double>(seconds)) {
        engine->Stop();
        seconds = -1;
      }
      continue;
    }
    if (n.kind == EngineNotificationKind::InputState && n.a == 0) opened = true;
    // Player states 3 and 0 count as the end only after input state 0 has been seen, so one
    // reported before the file is open does not finish the run. The final state is still printed
    // below, since ended is tested at the top of the loop.
    if (n.kind == EngineNotificationKind::PlayerState && (n.a == 3 || n.a == 0) && opened)
      ended = true;
    if (n.kind == EngineNotificationKind::InputPosition) {
      if (!quiet) std::printf("%s %d %d\n", Describe(n.kind), n.a, n.b);
      if (seconds >= 0 &&
          std::chrono::steady_clock::now() - started > std::chrono::duration<double>(seconds)) {
        engine->Stop();
        seconds = -1;
      }
    } else if (n.kind == EngineNotificationKind::Equalizer) {
      std::printf("%s %s\n", Describe(n.kind), n.hasTable ? "table" : "none");
    } else if (n.kind == EngineNotificationKind::Ready) {
      std::printf("%s\n", Describe(n.kind));
    } else {
      std::printf("%s %d\n", Describe(n.kind), n.a);
    }
    // Output to a pipe or file is otherwise held in a buffer; flushing each round shows every line
    // as it arrives.
    std::fflush(stdout);
  }
  // The input is closed and the engine destroyed before the figures are taken, so no further
  // feedback event can be recorded while they are summed up.
  engine->CloseInput();
  engine->WaitIdle();
  engine.reset();
  if (feedback) {
    const std::vector<double> v = lateness_probe::TakeSortedLatenessMs();
    if (v.empty()) {
      std::printf("feedback events 0\n");
    } else {
      // The list is sorted, so plain indexing picks the figures: of 200 events, v[100] is the
      // median and v[190] the 95th percentile. Both indices stay below the size for any non-empty
      // list; a single event gives v[0] twice.
      std::printf("feedback events %zu lateness median %.2f ms p95 %.2f ms\n", v.size(),
                  v[v.size() / 2], v[v.size() * 95 / 100]);
    }
  }
  return status;
}
