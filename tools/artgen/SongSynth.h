// SongSynth: the demo mix's song, synthesized here: a I-V-vi-IV progression in
// C major at 100 beats a minute, with a pad, bass, an arpeggio with echo, a
// lead line and a drum beat; about 40 seconds, 44.1 kHz stereo 16-bit WAV.
// Thread contract: plain functions; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

class SongSynth {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr double kBeatsPerMinute = 100.0;
  static constexpr int kBars = 16;
  static constexpr int kBeatsPerBar = 4;
  static constexpr double kTailSeconds = 1.6;

  // Interleaved stereo samples.
  static std::vector<int16_t> Render();
  static std::vector<uint8_t> Wav(const std::vector<int16_t>& stereo);
  static Status WriteWav(const std::string& path);
};
