// Four 0x00RRGGBB pixels at a time, in the compiler's generic vectors (GCC
// and Clang), for the handlers' full-surface passes and fills. Each lane's
// condition is a mask of all ones or all zeros.
// Thread contract: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixelvector {

using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));

using Shorts8 = int16_t __attribute__((vector_size(16)));

inline constexpr int kLanes = 4;
inline constexpr int kShortLanes = 8;

inline Pixels4 Load(const uint32_t* p) {
  Pixels4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline Ints4 LoadInts(const int* p) {
  Ints4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline Shorts8 SplatShorts(int16_t v) {
  return Shorts8{v, v, v, v, v, v, v, v};
}
inline Shorts8 LoadShorts(const int16_t* p) {
  Shorts8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint32_t* p, Pixels4 v) {
  std::memcpy(p, &v, sizeof v);
}

// Lanes 0 ... 3 (SpreadLow) or 4 ... 7 (SpreadHigh) of eight 16-bit lanes, each
// doubled into a 32-bit lane: a mask stays a mask, 0xkkkk becomes 0xkkkkkkkk.
inline Pixels4 SpreadLow(Shorts8 v) {
  return reinterpret_cast<Pixels4>(__builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
}
inline Pixels4 SpreadHigh(Shorts8 v) {
  return reinterpret_cast<Pixels4>(__builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
}

// A lane's step k (0 ... 255) on each of its three colour bytes.
inline Pixels4 Steps(Pixels4 k) {
  return k * 0x010101u;
}

// Each colour byte less its lane's step, floored at 0, for pixels whose top
// byte is already 0, as every colour a handler makes is; the steps' top byte
// may be anything. Taking off the smaller of the two is one unsigned minimum
// and one subtraction, where a compare-and-mask needs the sign bias of signed
// compares.
inline Pixels4 FadeColour(Pixels4 v, Pixels4 steps) {
  const Bytes16 b = reinterpret_cast<Bytes16>(v);
  const Bytes16 k = reinterpret_cast<Bytes16>(steps);
  const Bytes16 taken = b < k ? b : k;
  return reinterpret_cast<Pixels4>(b - taken);
}

// n pixels of colour c from p on, sixteen a step.
inline void Fill(uint32_t* p, size_t n, uint32_t c) {
  const Pixels4 v = Pixels4{} + c;
  size_t i = 0;
  for (; i + 4 * kLanes <= n; i += 4 * kLanes) {
    Store(p + i, v);
    Store(p + i + kLanes, v);
    Store(p + i + 2 * kLanes, v);
    Store(p + i + 3 * kLanes, v);
  }
  for (; i + kLanes <= n; i += kLanes) Store(p + i, v);
  for (; i < n; ++i) p[i] = c;
}

// Lanes of `when` set take `yes`, the others `no`.
inline Pixels4 Select(Ints4 when, Pixels4 yes, Pixels4 no) {
  const Pixels4 m = reinterpret_cast<Pixels4>(when);
  return (yes & m) | (no & ~m);
}

}  // namespace pixelvector
