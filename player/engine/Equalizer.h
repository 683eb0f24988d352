// Equalizer: 32 peaking filters per channel on log-spaced centres from
// 20 Hz to 16 kHz, set from the engine's 64-byte table (bytes 0-31 the left
// channel's bands, 32-63 the right's; mono uses the left). A step of the
// table is kDbPerStep; gains are -100 ... +100 steps. Gains glide to a new
// table in small steps so changes do not click; a band at 0 dB is skipped,
// so a flat table (or none) leaves the samples untouched.
// Thread contract: one thread at a time (the engine's decode path under its lock).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "player/engine/EngineNotification.h"

class Equalizer {
 public:
  static constexpr int kBands = 32;
  static constexpr int kMaxChannels = 2;
  static constexpr double kDbPerStep = 0.12;
  static constexpr int kMaxSteps = 100;
  static constexpr double kLowestCentreHz = 20.0;
  static constexpr double kHighestCentreHz = 16000.0;

  explicit Equalizer(int rate = 44100, int channels = 2);

  void SetFormat(int rate, int channels);
  // Null switches the equalizer off (the gains glide back to 0 dB).
  void SetTable(const int8_t* table);
  const std::optional<EqualizerTable>& table() const { return table_; }

  // Jumps to the table's gains at once (before a stream starts).
  void Settle();
  // True while any band of any channel is not at exactly 0 dB.
  bool active() const;
  // Filters `count` interleaved frames in place.
  void Process(float* frames, int count);

  static double CentreHz(int band);

  // Stereo filtering uses wide registers and fused multiply-adds where the
  // processor has them (the same filters, rounded once per step); tests
  // switch them off to compare with the plain two-band passes.
  void SetFusedMultiplyAdd(bool allowed) { fused_ = allowed; }

 private:
  struct Band {
    double targetDb = 0;
    double currentDb = 0;
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised by a0
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  void Design(Band& band, int index) const;
  bool Glide();  // true while a gain is still on its way
  void Skip(Band& band, const float* samples, int count) const;
  void Filter(Band& band, float* samples, int count) const;
  void FilterStereo(int firstBand, double* frames, int count);
  // Six bands at once in wide registers, with fused multiply-adds.
  void FilterSkewed(int firstBand, double* frames, int count);
  bool skewed() const;  // FilterSkewed is available and allowed
  static void SkipStereo(Band& left, Band& right, const double* frames, int count);
  static constexpr int kChunk = 2;  // bands filtered in one pass (FilterStereo takes two)

  int rate_;
  int channels_;
  std::optional<EqualizerTable> table_;
  std::array<std::array<Band, kBands>, kMaxChannels> bands_{};
  bool fused_ = true;
};
