/*
 * Derives the fields of a PCM format and turns a format into the bytes of its chunk. Values are
 * written one by one, low byte first, so the result depends on neither the machine's byte order
 * nor struct padding.
 */
#include "converter/WaveFormat.h"

#include <string>

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

WaveFormat WaveFormat::Pcm16(uint16_t channels, uint32_t samplesPerSec) {
  WaveFormat f;
  f.tag = kTagPcm;
  f.channels = channels;
  f.samplesPerSec = samplesPerSec;
  f.bitsPerSample = kPcmBitsPerSample;
  // Stereo gives 2 * 2 = 4 bytes per frame, and at 44100 Hz the next line gives 176400 bytes per
  // second.
  f.blockAlign = static_cast<uint16_t>(channels * (kPcmBitsPerSample / 8));
  f.avgBytesPerSec = samplesPerSec * f.blockAlign;
  return f;
}

Result<std::vector<uint8_t>> WaveFormat::Serialize() const {
  const bool pcm = tag == kTagPcm;
  // A non-PCM format can carry up to 1010 extra bytes, as 18 + 1010 = 1028; for PCM they are not
  // written.
  const size_t size = pcm ? kPcmChunkSize : kHeaderSize + extra.size();
  if (size > kFormatBufferSize || extra.size() > UINT16_MAX) {
    return Fail("wave format of " + std::to_string(size) + " bytes exceeds the " +
                std::to_string(kFormatBufferSize) + "-byte format buffer");
  }
  std::vector<uint8_t> out;
  out.reserve(size);
  PutU16(out, tag);
  PutU16(out, channels);
  PutU32(out, samplesPerSec);
  PutU32(out, avgBytesPerSec);
  PutU16(out, blockAlign);
  PutU16(out, bitsPerSample);
  if (!pcm) {
    PutU16(out, static_cast<uint16_t>(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());
  }
  return out;
}
