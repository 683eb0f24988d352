/*
 * Turns the balance, level and master settings into one gain per channel and multiplies
 * interleaved float samples by it. Set computes target gains and a step per frame; Process walks
 * the current gains towards them and keeps where it stopped, so a glide may span several calls.
 * SetRate belongs before Set, because the step length is worked out there from the rate.
 */
#include "player/engine/OutputGain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

OutputGain::OutputGain() = default;

void OutputGain::SetRate(int rate) {
  rate_ = rate > 0 ? rate : 44100;
}

double OutputGain::ChannelGain(int channel, int balance, int level, int master) {
  const double l = std::clamp(level, 0, kMax) / double(kMax);
  const double m = std::clamp(master, 0, kMax) / double(kMax);
  double pan = 1.0;
  const int b = std::clamp(balance, 0, kMax);
  // Away from the centre the far channel fades; the near one stays at unity.
  const int away = channel == 0 ? b - kCentre : kCentre - b;
  // Balance 75 gives the left channel away = 25 and a pan of cos(pi/4), about 0.71; the right gets
  // -25 and stays at 1.
  if (away > 0) pan = std::cos(std::numbers::pi / 2 * away / double(kMax - kCentre));
  // The cosine of a rounded pi/2 is not exactly 0, so the far end is set to true silence.
  if (away >= kMax - kCentre) pan = 0.0;
  return l * l * m * m * pan;
}

void OutputGain::Set(int balance, int level, int master) {
  balance_ = balance;
  level_ = level;
  master_ = master;
  // 441 frames at 44100 Hz; the floor of 1 prevents a division by zero at rates below 100.
  const double rampFrames = std::max(1, rate_ * kRampMs / 1000);
  for (int c = 0; c < 2; ++c) {
    target_[c] = ChannelGain(c, balance, level, master);
    step_[c] = (target_[c] - current_[c]) / rampFrames;
  }
}

bool OutputGain::unity() const {
  return current_[0] == 1.0 && current_[1] == 1.0 && target_[0] == 1.0 && target_[1] == 1.0;
}

void OutputGain::Process(float* frames, int count, int channels) {
  for (int c = 0; c < channels; ++c) {
    const double target = target_[c];
    double g = current_[c];
    const double step = step_[c];
    float* p = frames + c;
    for (int k = 0; k < count; ++k, p += channels) {
      if (g != target) {
        g += step;
        // Landing exactly on the target matters because unity() compares the gains with ==.
        if ((step > 0 && g > target) || (step < 0 && g < target)) g = target;
      }
      *p = static_cast<float>(*p * g);
    }
    current_[c] = g;
  }
  // A mono stream never glides the second channel, which would otherwise keep unity() false.
  if (channels == 1) current_[1] = target_[1];
}
