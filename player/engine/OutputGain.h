// OutputGain: level and balance of the output. Level follows a square law
// (0 silent, 50 about -12 dB, 100 unity); balance 50 is the centre with both
// channels at unity, and turning it towards one side fades the other channel
// on a quarter sine (mono follows the left side). The third level is a master
// trim on the same square law. Changes glide over kRampMs so they do not click.
// Thread contract: one thread at a time (the engine's decode path under its lock).
#pragma once

#include <array>
#include <cstdint>

class OutputGain {
 public:
  static constexpr int kCentre = 50;
  static constexpr int kMax = 100;
  static constexpr int kRampMs = 10;

  OutputGain();
  void SetRate(int rate);
  void Set(int balance, int level, int master);
  int balance() const { return balance_; }
  int level() const { return level_; }
  int master() const { return master_; }

  // Jumps to the set gains at once (nothing is playing, so nothing clicks).
  void Settle() { current_ = target_; }
  // True when the samples pass unchanged (unity on every channel, no glide).
  bool unity() const;
  // Applies the gains to `count` interleaved frames of `channels` (1 or 2).
  void Process(float* frames, int count, int channels);

  // The gain of one channel (0 left, 1 right) for these settings.
  static double ChannelGain(int channel, int balance, int level, int master);

 private:
  int rate_ = 44100;
  int balance_ = kCentre;
  int level_ = kMax;
  int master_ = kMax;
  std::array<double, 2> current_{1.0, 1.0};
  std::array<double, 2> target_{1.0, 1.0};
  std::array<double, 2> step_{0.0, 0.0};
};
