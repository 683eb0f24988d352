/*
 * Applies the output gain in place to 16-bit samples that arrive as bytes. Process holds the mutex
 * for the whole block, so a settings change falls between blocks and never inside one. Each chunk
 * goes from bytes to integers to floats, through OutputGain, and back. The stack buffers hold two
 * samples per frame, so channels must not exceed 2.
 */
#include "player/engine/OutputGainStage.h"

#include <algorithm>
#include <array>
#include <cstring>

void OutputGainStage::SetRate(int rate) {
  std::lock_guard lock(mutex_);
  gain_.SetRate(rate);
}

void OutputGainStage::Set(int balance, int level, int master) {
  std::lock_guard lock(mutex_);
  gain_.Set(balance, level, master);
}

void OutputGainStage::Settle() {
  std::lock_guard lock(mutex_);
  gain_.Settle();
}

int OutputGainStage::balance() const {
  std::lock_guard lock(mutex_);
  return gain_.balance();
}

int OutputGainStage::level() const {
  std::lock_guard lock(mutex_);
  return gain_.level();
}

int OutputGainStage::master() const {
  std::lock_guard lock(mutex_);
  return gain_.master();
}

void OutputGainStage::Process(uint8_t* frames, int count, int channels) {
  std::lock_guard lock(mutex_);
  if (gain_.unity()) return;
  std::array<int16_t, 2 * kChunkFrames> samples;
  std::array<float, 2 * kChunkFrames> floats;
  for (int done = 0; done < count;) {
    const int n = std::min(kChunkFrames, count - done);
    const size_t values = static_cast<size_t>(n) * channels;
    uint8_t* bytes = frames + static_cast<size_t>(done) * channels * sizeof(int16_t);
    // Copied rather than cast, since a byte pointer promises no alignment for int16_t.
    std::memcpy(samples.data(), bytes, values * sizeof(int16_t));
    for (size_t i = 0; i < values; ++i) floats[i] = samples[i];
    gain_.Process(floats.data(), n, channels);
    for (size_t i = 0; i < values; ++i) {
      // Clipped, then rounded half away from zero, as the engine's other stages round.
      const float v = std::clamp(floats[i], -32768.0f, 32767.0f);
      // The cast cuts towards zero, so the half is added first: 2.5 becomes 3 and -2.5 becomes -3.
      // At the upper limit 32767.5 is cut to 32767 and still fits.
      samples[i] = static_cast<int16_t>(v + (v >= 0 ? 0.5f : -0.5f));
    }
    std::memcpy(bytes, samples.data(), values * sizeof(int16_t));
    done += n;
  }
}
