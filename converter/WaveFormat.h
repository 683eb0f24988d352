// WaveFormat: the wave format of the song as the "fmt " chunk stores it.
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"

// The format travels in a fixed buffer of this size (18-byte header plus extra bytes).
inline constexpr size_t kFormatBufferSize = 1028;

struct WaveFormat {
  static constexpr uint16_t kTagPcm = 1;
  static constexpr size_t kPcmChunkSize = 16;  // PCM stores no extra-byte count
  static constexpr size_t kHeaderSize = 18;    // the header with the extra-byte count
  static constexpr uint16_t kPcmBitsPerSample = 16;

  uint16_t tag = kTagPcm;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<uint8_t> extra;  // non-PCM formats only

  // 16-bit interleaved PCM with the derived block alignment and byte rate.
  // The caller bounds channels and rate so that both fit their fields.
  static WaveFormat Pcm16(uint16_t channels, uint32_t samplesPerSec);

  // The "fmt " chunk body: 16 bytes for PCM, else 18 + the extra bytes.
  // Refused when it would not fit the format buffer.
  Result<std::vector<uint8_t>> Serialize() const;
};
