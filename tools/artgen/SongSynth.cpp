/*
 * Mixes a whole song into two buffers of doubles, one per channel, then turns them into 16-bit
 * samples and a WAV byte image. Render walks the bars and adds voices through one helper, span,
 * which feeds each voice the time since its start. Voices only add to the buffers, so they may
 * overlap and run into later bars. Saturation and level come last because they need the finished
 * mix. WriteWav chains the steps: Render, then Wav, then one file write.
 */
#include "tools/artgen/SongSynth.h"

#include <algorithm>
#include <cmath>

#include "tools/artgen/ArtFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine from a table: the song needs tens of millions of them.
constexpr int kTableSize = 8192;
// The table has one entry more than kTableSize so that interpolation can read v[i + 1] when i is
// 8191.
struct SineTable {
  double v[kTableSize + 1];
  SineTable() {
    for (int i = 0; i <= kTableSize; ++i) v[i] = std::sin(2 * kPi * i / kTableSize);
  }
};
// Built during static initialisation, so Render must not be called from another file's static
// initialiser.
const SineTable kSine;

// sin(x) for any x, interpolated from the table.
double Sin(double x) {
  // Counts in turns and keeps only the fraction: x = 5 pi is 2.5 turns, which leaves 0.5 and reads
  // entry 4096.
  double cycles = x / (2 * kPi);
  cycles -= std::floor(cycles);
  const double pos = cycles * kTableSize;
  const int i = static_cast<int>(pos);
  const double f = pos - i;
  return kSine.v[i] + (kSine.v[i + 1] - kSine.v[i]) * f;
}

// Equal temperament: 69 gives 440 Hz, and 12 more doubles it, so 81 gives 880 Hz.
double Midi(double note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// {45, 3, 7} is a minor triad: notes 45, 48 and 52.
struct Chord {
  int root;          // MIDI note of the root in octave 3
  int third, fifth;  // semitones above the root
};

// C G Am F three times, then Dm G C C.
const Chord kChords[SongSynth::kBars] = {
    {48, 4, 7}, {43, 4, 7}, {45, 3, 7}, {41, 4, 7}, {48, 4, 7}, {43, 4, 7}, {45, 3, 7}, {41, 4, 7},
    {48, 4, 7}, {43, 4, 7}, {45, 3, 7}, {41, 4, 7}, {50, 3, 7}, {43, 4, 7}, {48, 4, 7}, {48, 4, 7}};

// The lead line: one note a beat (MIDI, 0 = rest), bars 9 to 14.
const int kLead[6][4] = {{76, 74, 72, 74}, {74, 71, 67, 71}, {72, 76, 79, 76},
                         {77, 76, 74, 72}, {74, 77, 81, 77}, {79, 77, 74, 71}};

// A linear congruential generator that relies on 32-bit wrap-around. Next drops the low 8 bits,
// the least random ones, and maps the other 24 to -1 up to just below 1.
struct Rng {
  uint32_t s = 0x12345678u;
  double Next() {
    s = s * 1664525u + 1013904223u;
    return ((s >> 8) & 0xFFFFFF) / 8388608.0 - 1.0;
  }
};

}  // namespace

std::vector<int16_t> SongSynth::Render() {
  const double beat = 60.0 / kBeatsPerMinute;
  const double bar = beat * kBeatsPerBar;
  const double length = bar * kBars + kTailSeconds;
  const size_t n = static_cast<size_t>(length * kSampleRate);
  std::vector<double> left(n, 0.0), right(n, 0.0);
  auto add = [&](double t, double l, double r) {
    const size_t i = static_cast<size_t>(t * kSampleRate);
    if (i < n) left[i] += l, right[i] += r;
  };
  // Runs a voice over the samples from start to start + dur, cut off at the buffer's end. Samples
  // are visited in time order, which the drum filters need because they carry state from one
  // sample to the next.
  auto span = [&](double start, double dur, const auto& voice) {
    const size_t a = static_cast<size_t>(std::max(0.0, start) * kSampleRate);
    const size_t b = std::min(n, static_cast<size_t>((start + dur) * kSampleRate));
    for (size_t i = a; i < b; ++i) {
      const double t = i / static_cast<double>(kSampleRate) - start;
      double l = 0, r = 0;
      voice(t, l, r);
      left[i] += l, right[i] += r;
    }
  };
  (void)add;

  for (int b = 0; b < kBars; ++b) {
    const Chord& ch = kChords[b];
    const double t0 = b * bar;
    // Triad an octave above the stored root, plus its octave: root 48 gives 60, 64, 67, 72.
    const int notes[4] = {ch.root + 12, ch.root + 12 + ch.third, ch.root + 12 + ch.fifth,
                          ch.root + 24};
    // Pad: soft detuned voices, fading in and out across the bar.
    const double padLen = bar + 0.4;
    for (int v = 0; v < 4; ++v) {
      const double f = Midi(notes[v]);
      span(t0, padLen, [&](double t, double& l, double& r) {
        // The pad lasts 2.8 s in a 2.4 s bar, so its fade-out overlaps the next chord's fade-in
        // and the harmony has no gap.
        const double env = std::min(1.0, t / 0.35) * std::min(1.0, (padLen - t) / 0.45);
        auto tone = [&](double ff) {
          return Sin(2 * kPi * ff * t) + 0.35 * Sin(4 * kPi * ff * t) +
                 0.12 * Sin(6 * kPi * ff * t);
        };
        const double a = 0.045 * env;
        // Each channel gets its own slightly shifted pitch, about 3 cents up on the left and down
        // on the right, which widens the sound.
        l += a * tone(f * 1.0017);
        r += a * tone(f * 0.9983);
      });
    }
    // Bass: root on every beat and on the last off-beat.
    const double fb = Midi(ch.root - 12);
    const double bassHits[5] = {0, 1, 2, 3, 3.5};
    for (double h : bassHits) {
      span(t0 + h * beat, 0.5, [&](double t, double& l, double& r) {
        // The 5 ms ramp starts the note from zero, avoiding a click.
        const double env = std::exp(-t / 0.22) * std::min(1.0, t / 0.005);
        const double s = 0.26 * env * (Sin(2 * kPi * fb * t) + 0.3 * Sin(4 * kPi * fb * t));
        l += s, r += s;
      });
    }
    // Arpeggio in sixteenths from bar 2, up and down the chord, with an echo.
    if (b >= 1 && b < kBars - 1) {
      const int order[8] = {0, 1, 2, 3, 2, 1, 0, 1};
      for (int s = 0; s < 16; ++s) {
        const double f = Midi(notes[order[s % 8]] + 12);
        const double pan = (s % 2) ? 0.7 : 0.3;
        for (int echo = 0; echo < 3; ++echo) {
          // Echoes come 0.45 s apart at gains 0.075, 0.0285 and about 0.0108.
          const double gain = 0.075 * std::pow(0.38, echo);
          // The first echo swaps sides and the second returns: a note at pan 0.3 is heard at 0.3,
          // 0.7, 0.3.
          const double ep = echo % 2 ? 1 - pan : pan;
          span(t0 + s * beat / 4 + echo * beat * 0.75, 0.4, [&](double t, double& l, double& r) {
            const double env = std::exp(-t / 0.14) * std::min(1.0, t / 0.003);
            const double v = gain * env * (Sin(2 * kPi * f * t) + 0.25 * Sin(6 * kPi * f * t));
            l += v * (1 - ep) * 2 * 0.5, r += v * ep;
          });
        }
      }
    }
    // Lead line in bars 9 to 14: sine with a little vibrato.
    if (b >= 8 && b < 14) {
      for (int q = 0; q < 4; ++q) {
        const int note = kLead[b - 8][q];
        if (!note) continue;
        const double f = Midi(note);
        span(t0 + q * beat, beat * 0.95, [&](double t, double& l, double& r) {
          // The note lasts 0.57 s of a 0.6 s beat. The last factor brings it to zero over its
          // final 50 ms, so the cut is silent.
          const double env = std::min(1.0, t / 0.03) * std::exp(-t / 0.9) *
                             std::min(1.0, (beat * 0.95 - t) / 0.05);
          const double vib = 1 + 0.004 * Sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.2);
          const double v =
              0.11 * env * (Sin(2 * kPi * f * vib * t) + 0.18 * Sin(4 * kPi * f * vib * t));
          l += v * 0.55, r += v * 0.45;
        });
      }
    }
    // Drums from bar 3 to the second-to-last bar.
    if (b >= 2 && b < kBars - 1) {
      // Seeded from the bar number, so every run gives the same song while the noise differs
      // between bars. Snares and hats draw from this one sequence, so reordering them changes the
      // sound.
      Rng rng;
      rng.s += static_cast<uint32_t>(b) * 7919u;
      const double kicks[3] = {0, 1.5, 2};
      for (double k : kicks) {
        span(t0 + k * beat, 0.4, [&](double t, double& l, double& r) {
          const double f = 45 + 75 * std::exp(-t / 0.04);
          // Phase is the integral over time of a frequency that falls from 120 Hz towards 45 Hz;
          // the 75 * 0.04 term comes from integrating the exponential.
          const double phase = 2 * kPi * (45 * t + 75 * 0.04 * (1 - std::exp(-t / 0.04)));
          (void)f;
          const double v = 0.55 * std::exp(-t / 0.16) * Sin(phase);
          l += v, r += v;
        });
      }
      for (int sn : {1, 3}) {
        // State of a one-pole high-pass filter, kept outside the voice so it lasts between samples
        // and starts at zero for each hit.
        double hp = 0, prev = 0;
        span(t0 + sn * beat, 0.3, [&](double t, double& l, double& r) {
          const double noise = rng.Next();
          hp = 0.85 * (hp + noise - prev);
          prev = noise;
          const double v = 0.22 * std::exp(-t / 0.08) * hp +
                           0.16 * std::exp(-t / 0.045) * Sin(2 * kPi * 185 * t);
          l += v * 0.95, r += v;
        });
      }
      for (int e = 0; e < 8; ++e) {
        // The last eighth of the bar is an open hat: it decays more slowly and gets 0.3 s instead
        // of 0.08 s.
        const bool open = e == 7;
        double hp = 0, prev = 0;
        span(t0 + e * beat / 2, open ? 0.3 : 0.08, [&](double t, double& l, double& r) {
          const double noise = rng.Next();
          hp = 0.6 * (hp + noise - prev);
          prev = noise;
          const double v = (e % 2 ? 0.07 : 0.05) * std::exp(-t / (open ? 0.12 : 0.025)) * hp;
          l += v * 0.8, r += v * 1.1;
        });
      }
    }
  }
  // Master: gentle saturation, fades, normalised to just under full scale.
  double peak = 1e-9;
  for (size_t i = 0; i < n; ++i) {
    left[i] = std::tanh(left[i] * 1.1);
    right[i] = std::tanh(right[i] * 1.1);
    peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  std::vector<int16_t> out(2 * n);
  const double fadeIn = 0.05 * kSampleRate, fadeOut = 2.5 * kSampleRate;
  for (size_t i = 0; i < n; ++i) {
    // One gain for both channels keeps the stereo balance. Before the fades the loudest sample
    // lands on 0.89 of full scale, about 29163.
    double g = 0.89 / peak;
    g *= std::min(1.0, i / fadeIn);
    // The fade-out covers the last 2.5 s, so it begins about 37.5 s in, while the final bar still
    // sounds.
    g *= std::min(1.0, (n - i) / fadeOut);
    out[2 * i] = static_cast<int16_t>(std::lround(std::clamp(left[i] * g, -1.0, 1.0) * 32767));
    out[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(right[i] * g, -1.0, 1.0) * 32767));
  }
  return out;
}

// Writes a 44-byte header and then the samples, low byte first whatever the host's byte order. The
// input must hold left and right in turn, and its byte count must fit the 32-bit size fields.
std::vector<uint8_t> SongSynth::Wav(const std::vector<int16_t>& stereo) {
  std::vector<uint8_t> w;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * 2);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36 plus the data.
  put32(36 + dataBytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);  // PCM
  put16(2);
  put32(kSampleRate);
  // Bytes per second: 4 bytes for each stereo frame.
  put32(kSampleRate * 4);
  put16(4);
  put16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  for (int16_t s : stereo) put16(static_cast<uint16_t>(s));
  return w;
}

// The file image is complete in memory before the write begins.
Status SongSynth::WriteWav(const std::string& path) {
  return AtomicFile::WriteWhole(path, Wav(Render()), {kArtFile});
}
