/*
 * Moves audio bytes from a producer to a backend through a ring buffer guarded by one mutex and
 * one condition variable. Write copies frames in at the tail, and Pull or Take copies them out at
 * the head; both wake all waiters, which recheck their own conditions. Flush raises the epoch, so
 * a Write or Drain still holding the old number gives up instead of mixing stale frames into the
 * new stream. The backend's hooks are called with the mutex released, because the backend's own
 * lock comes first in the lock order.
 */
#include "platform/audio/AudioOutput.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/AudioOutputNull.h"
#include "platform/audio/AudioOutputPulse.h"
#include "platform/audio/AudioOutputSdl.h"

namespace {
std::atomic<bool> nullNoticeGiven{false};

enum class Backend { Any, Pulse, Sdl, Null };

Backend ForcedBackend() {
  const char* forced = std::getenv("TUNEBOX_AUDIO");
  if (!forced) return Backend::Any;
  const std::string name = forced;
  if (name == "pulse") return Backend::Pulse;
  if (name == "sdl") return Backend::Sdl;
  if (name == "null") return Backend::Null;
  // An unknown name acts as if the variable were unset.
  return Backend::Any;
}

// Once per process, under the name of whichever program plays (the player,
// engine-play, a test), since every later opening fails alike.
void SayPlayingSilently(const std::string& why) {
  // The exchange reads and sets the flag in one step, so of several threads failing together only
  // one prints.
  if (nullNoticeGiven.exchange(true)) return;
  std::fprintf(stderr, "%s: no audio device could be opened (%s); playing silently\n",
               program_invocation_short_name, why.c_str());
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Open(const AudioOutputFormat& wanted, bool nullOnly) {
  const Backend backend = nullOnly ? Backend::Null : ForcedBackend();
  if (backend == Backend::Null) return AudioOutputNull::Open(wanted);
  std::string why;
  if (backend == Backend::Any || backend == Backend::Pulse) {
    auto pulse = AudioOutputPulse::Open(wanted);
    if (pulse) return pulse.take();
    why = pulse.error();
  }
  if (backend == Backend::Any || backend == Backend::Sdl) {
    auto sdl = AudioOutputSdl::Open(wanted);
    if (sdl) return sdl.take();
    // When both backends were tried, this replaces the first error, so the notice gives the last
    // reason.
    why = sdl.error();
  }
  SayPlayingSilently(why);
  return AudioOutputNull::Open(wanted);
}

void AudioOutput::ThreadEnding() {
  AudioOutputSdl::ThreadEnding();
}

AudioOutput::AudioOutput(const AudioOutputFormat& format, int bufferFrames, int deviceFrames)
    : format_(format), deviceFrames_(deviceFrames) {
  // Room for two device buffers is the minimum: 1000 buffer frames with 2048 device frames in
  // stereo gives 4096 * 4 = 16384 bytes.
  ring_.resize(static_cast<size_t>(std::max(bufferFrames, 2 * deviceFrames)) * FrameBytes());
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::Write(const int16_t* frames, int count, uint64_t epoch) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(frames);
  size_t remaining = static_cast<size_t>(std::max(count, 0)) * FrameBytes();
  const size_t capacity = ring_.size();
  std::unique_lock lock(mutex_);
  while (remaining > 0) {
    // The epoch is checked again on each pass, so a large write that goes in piece by piece stops
    // at a flush between pieces.
    changed_.wait(lock, [&] { return closed_ || epoch_ != epoch || size_ < capacity; });
    if (closed_ || epoch_ != epoch) return false;
    streaming_ = true;
    const size_t n = std::min(capacity - size_, remaining);
    const size_t tail = (head_ + size_) % capacity;
    // The copy splits where the ring ends: with capacity 16, head 8 and size 4, the tail is 12, so
    // 8 bytes go in as 4 at the end and 4 at the start.
    const size_t first = std::min(n, capacity - tail);
    std::memcpy(ring_.data() + tail, src, first);
    std::memcpy(ring_.data(), src + first, n - first);
    size_ += n;
    remaining -= n;
    src += n;
    changed_.notify_all();
    if (shortTake_) {
      shortTake_ = false;
      lock.unlock();
      DataArrived();
      lock.lock();
    }
  }
  return true;
}

bool AudioOutput::Drain(uint64_t epoch) {
  std::unique_lock lock(mutex_);
  // Ending the stream lets a waiting Pull accept a remainder smaller than it asked for; otherwise
  // the last frames could stay queued and this wait would not end.
  streaming_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return closed_ || epoch_ != epoch || size_ == 0; });
  if (closed_ || epoch_ != epoch) return false;
  // What the device took last is still in its own buffer.
  lock.unlock();
  DrainDevice();
  const int64_t held = std::max<int64_t>(DeviceFrames(), 0);
  lock.lock();
  // 4410 frames at 44100 Hz give a wait of 100000 microseconds, cut short by a flush or close.
  const auto deviceTime = std::chrono::microseconds(held * 1000000 / format_.rate);
  changed_.wait_for(lock, deviceTime, [&] { return closed_ || epoch_ != epoch; });
  return !closed_ && epoch_ == epoch;
}

void AudioOutput::Flush() {
  {
    std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
    ++epoch_;
    streaming_ = false;
    changed_.notify_all();
  }
  FlushDevice();
}

uint64_t AudioOutput::epoch() const {
  std::lock_guard lock(mutex_);
  return epoch_;
}

void AudioOutput::SetPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused) streaming_ = false;
    changed_.notify_all();
  }
  PausedChanged(paused);
}

int64_t AudioOutput::BufferedFrames() const {
  // Asked before locking, so the device's share and the queue size are not one snapshot.
  const int64_t device = std::max<int64_t>(DeviceFrames(), 0);
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(size_ / FrameBytes()) + device;
}

int AudioOutput::BufferedMs() const {
  return static_cast<int>(BufferedFrames() * 1000 / format_.rate);
}

int64_t AudioOutput::PlayedFrames() const {
  std::lock_guard lock(mutex_);
  return played_;
}

void AudioOutput::SetDeviceVolume(double, double) {}

bool AudioOutput::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void AudioOutput::SetStage(AudioOutputStage* stage) {
  std::lock_guard lock(mutex_);
  stage_ = stage;
}

void AudioOutput::Pull(uint8_t* out, int bytes, bool waitForData) {
  const size_t want = static_cast<size_t>(std::max(bytes, 0));
  size_t n = 0;
  {
    std::unique_lock lock(mutex_);
    if (waitForData) {
      // Mid-stream wait for a full buffer; between streams wait for any data,
      // so an idle stream adds no silence either.
      changed_.wait(
          lock, [&] { return closed_ || paused_ || size_ >= want || (!streaming_ && size_ > 0); });
    }
    n = TakeLocked(out, want);
  }
  std::memset(out + n, 0, want - n);
}

int AudioOutput::Take(uint8_t* out, int bytes) {
  const size_t want = static_cast<size_t>(std::max(bytes, 0));
  std::lock_guard lock(mutex_);
  const size_t n = TakeLocked(out, want);
  if (n < want) shortTake_ = true;
  return static_cast<int>(n);
}

size_t AudioOutput::TakeLocked(uint8_t* out, size_t want) {
  size_t n = 0;
  if (!paused_) {
    const size_t capacity = ring_.size();
    n = std::min(size_, want);
    // Only whole frames leave the ring: a stereo request for 10 bytes takes 8, which keeps the
    // channels aligned.
    n -= n % FrameBytes();
    const size_t first = std::min(n, capacity - head_);
    std::memcpy(out, ring_.data() + head_, first);
    std::memcpy(out + first, ring_.data(), n - first);
    head_ = (head_ + n) % capacity;
    size_ -= n;
    played_ += static_cast<int64_t>(n / FrameBytes());
    // The stage alters the copy in out, not the ring. It runs under the mutex, so once SetStage
    // returns, the previous stage is no longer in use.
    if (stage_ && n > 0) {
      stage_->Process(out, static_cast<int>(n / FrameBytes()), format_.channels);
    }
  }
  changed_.notify_all();
  return n;
}

void AudioOutput::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void AudioOutput::MarkFailed() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  failed_ = true;
  changed_.notify_all();
}
