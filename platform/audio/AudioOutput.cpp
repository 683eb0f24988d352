/*
 * Passes sound from a producer to a backend thread through a byte ring guarded by one mutex and
 * one condition variable. Write copies in at the tail and waits for room; Pull copies out at the
 * head and pads with silence. Flush raises the epoch, so a Write or Drain that still carries the
 * old number gives up instead of mixing stale sound into the new stream. Open tries SDL first and
 * falls back to the null output.
 */
#include "platform/audio/AudioOutput.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/audio/AudioOutputNull.h"
#include "platform/audio/AudioOutputSdl.h"

namespace {
std::atomic<bool> nullNoticeGiven{false};
}

std::unique_ptr<AudioOutput> AudioOutput::Open(const AudioOutputFormat& wanted, bool nullOnly) {
  if (!nullOnly) {
    auto sdl = AudioOutputSdl::Open(wanted);
    if (sdl) return sdl.take();
    // Once per process, under the name of whichever program plays (the
    // player, engine-play, a test), since every later opening fails alike.
    if (!nullNoticeGiven.exchange(true)) {
      std::fprintf(stderr, "%s: no audio device could be opened (%s); playing silently\n",
                   program_invocation_short_name, sdl.error().c_str());
    }
  }
  return AudioOutputNull::Open(wanted);
}

void AudioOutput::ThreadEnding() {
  AudioOutputSdl::ThreadEnding();
}

AudioOutput::AudioOutput(const AudioOutputFormat& format, int bufferFrames, int deviceFrames)
    : format_(format), deviceFrames_(deviceFrames) {
  // At least two device buffers must fit, or a waiting Pull could ask for more than the ring can
  // ever hold. For 44100 Hz stereo, 3969 buffer frames and 2048 device frames give 4096 frames,
  // 16384 bytes.
  ring_.resize(static_cast<size_t>(std::max(bufferFrames, 2 * deviceFrames)) * FrameBytes());
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::Write(const int16_t* frames, int count, uint64_t epoch) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(frames);
  size_t remaining = static_cast<size_t>(std::max(count, 0)) * FrameBytes();
  const size_t capacity = ring_.size();
  std::unique_lock lock(mutex_);
  while (remaining > 0) {
    // The wait releases the mutex, so Pull can make room. A block larger than the ring goes in
    // piece by piece, and the epoch is checked again before each piece.
    changed_.wait(lock, [&] { return closed_ || epoch_ != epoch || size_ < capacity; });
    if (closed_ || epoch_ != epoch) return false;
    streaming_ = true;
    const size_t n = std::min(capacity - size_, remaining);
    const size_t tail = (head_ + size_) % capacity;
    // The copy splits where the ring wraps: with capacity 16384, tail 15000 and n 4000, 1384 bytes
    // go at the end and 2616 at the start.
    const size_t first = std::min(n, capacity - tail);
    std::memcpy(ring_.data() + tail, src, first);
    std::memcpy(ring_.data(), src + first, n - first);
    size_ += n;
    remaining -= n;
    src += n;
    changed_.notify_all();
  }
  return true;
}

bool AudioOutput::Drain(uint64_t epoch) {
  std::unique_lock lock(mutex_);
  // A Pull waiting for a full buffer must now accept the short tail; otherwise it and Drain would
  // wait for each other.
  streaming_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return closed_ || epoch_ != epoch || size_ == 0; });
  if (closed_ || epoch_ != epoch) return false;
  // What the device took last is still in its own buffer.
  const auto deviceTime =
      std::chrono::microseconds(int64_t{deviceFrames_} * 1000000 / format_.rate);
  // No signal marks the end of the device's own buffer, so its length is waited out: 2048 frames
  // at 44100 Hz take 46439 microseconds. A flush or close ends the wait early.
  changed_.wait_for(lock, deviceTime, [&] { return closed_ || epoch_ != epoch; });
  return !closed_ && epoch_ == epoch;
}

void AudioOutput::Flush() {
  std::lock_guard lock(mutex_);
  head_ = 0;
  size_ = 0;
  ++epoch_;
  streaming_ = false;
  changed_.notify_all();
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
  // Called after the mutex is released: a backend may need its own lock here while its thread
  // holds that lock and waits for the mutex in Pull.
  PausedChanged(paused);
}

int64_t AudioOutput::BufferedFrames() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(size_ / FrameBytes()) + deviceFrames_;
}

int AudioOutput::BufferedMs() const {
  return static_cast<int>(BufferedFrames() * 1000 / format_.rate);
}

int64_t AudioOutput::PlayedFrames() const {
  std::lock_guard lock(mutex_);
  return played_;
}

void AudioOutput::SetStage(AudioOutputStage* stage) {
  std::lock_guard lock(mutex_);
  stage_ = stage;
}

void AudioOutput::Pull(uint8_t* out, int bytes, bool waitForData) {
  const size_t want = static_cast<size_t>(std::max(bytes, 0));
  const size_t capacity = ring_.size();
  size_t n = 0;
  {
    std::unique_lock lock(mutex_);
    if (waitForData) {
      // Mid-stream wait for a full buffer; between streams wait for any data,
      // so an idle stream adds no silence either.
      changed_.wait(
          lock, [&] { return closed_ || paused_ || size_ >= want || (!streaming_ && size_ > 0); });
    }
    if (!paused_) {
      n = std::min(size_, want);
      // Only whole frames leave the ring, so channels stay aligned: a stereo request for 10 bytes
      // takes at most 8.
      n -= n % FrameBytes();
      const size_t first = std::min(n, capacity - head_);
      std::memcpy(out, ring_.data() + head_, first);
      std::memcpy(out + first, ring_.data(), n - first);
      head_ = (head_ + n) % capacity;
      size_ -= n;
      played_ += static_cast<int64_t>(n / FrameBytes());
      if (stage_ && n > 0) {
        stage_->Process(out, static_cast<int>(n / FrameBytes()), format_.channels);
      }
    }
    changed_.notify_all();
  }
  // Covers a pause, an empty ring and a partial frame, so the device never plays leftover bytes.
  std::memset(out + n, 0, want - n);
}

void AudioOutput::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}
