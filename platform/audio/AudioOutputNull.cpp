/*
 * Stands in for a sound device with a thread that pulls frames as fast as the steady clock says
 * they are due, then drops them. Open settles the format, the constructor starts the thread, and
 * Run pulls until the destructor sets consumerStop_. consumerMutex_ guards the stop and pause
 * flags; consumerWake_ cuts the thread's waits short.
 */
#include "platform/audio/AudioOutputNull.h"

#include <chrono>
#include <vector>

#include "platform/ThreadName.h"

namespace {
constexpr int kBufferMs = 100;
constexpr auto kTick = std::chrono::milliseconds(5);
}  // namespace

std::unique_ptr<AudioOutputNull> AudioOutputNull::Open(const AudioOutputFormat& wanted) {
  AudioOutputFormat format = wanted;
  if (format.rate <= 0) format.rate = 44100;
  if (format.channels != 1) format.channels = 2;
  return std::unique_ptr<AudioOutputNull>(new AudioOutputNull(format));
}

AudioOutputNull::AudioOutputNull(const AudioOutputFormat& format)
    : AudioOutput(format, format.rate * kBufferMs / 1000, 0) {
  consumer_ = std::thread([this] {
    ThreadName::Set("tb-null-output");
    Run();
  });
}

AudioOutputNull::~AudioOutputNull() {
  {
    std::lock_guard lock(consumerMutex_);
    consumerStop_ = true;
    consumerWake_.notify_all();
  }
  Close();
  consumer_.join();
}

void AudioOutputNull::PausedChanged(bool paused) {
  std::lock_guard lock(consumerMutex_);
  consumerPaused_ = paused;
  consumerWake_.notify_all();
}

void AudioOutputNull::Run() {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> scratch;
  const int frameBytes = format_.channels * 2;
  std::unique_lock lock(consumerMutex_);
  auto start = Clock::now();
  int64_t consumed = 0;
  while (!consumerStop_) {
    if (consumerPaused_) {
      consumerWake_.wait(lock, [&] { return consumerStop_ || !consumerPaused_; });
      // Time spent paused must not count as due, so clock and count both restart on resume.
      start = Clock::now();
      consumed = 0;
      continue;
    }
    consumerWake_.wait_for(lock, kTick, [&] { return consumerStop_ || consumerPaused_; });
    if (consumerStop_ || consumerPaused_) continue;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    // Counting from start, not from the last tick, keeps rounding from adding up: at 44100 Hz, 5
    // ms gives 220 frames and 10 ms gives 441 - 220 = 221.
    const int64_t due = elapsed.count() * format_.rate / 1000000 - consumed;
    if (due <= 0) continue;
    consumed += due;
    scratch.resize(static_cast<size_t>(due) * frameBytes);
    // Released so that PausedChanged and the destructor need not wait for a pull to end.
    lock.unlock();
    Pull(scratch.data(), static_cast<int>(scratch.size()), false);
    lock.lock();
  }
}
