/*
 * Turns packed RGB pixels into separate luma and chroma planes with integer arithmetic. Convert
 * walks the picture two rows at a time, since each chroma sample needs both rows, and hands blocks
 * of four columns to Convert4. A pair of columns left at the end of a row goes through the scalar
 * helpers, which the public single-sample functions also use. Both paths apply the same weights,
 * rounding and shifts, so a pixel's result doesn't depend on its column.
 */
#include "tools/mixpack/Yuv420.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// BT.601's weights in 8-bit fixed point, scaled for limited range.
constexpr int kYr = 66, kYg = 129, kYb = 25, kYOffset = 16;
// Each chroma row of weights sums to zero, so any grey gives exactly 128.
constexpr int kCbR = -38, kCbG = -74, kCbB = 112;
constexpr int kCrR = 112, kCrG = -94, kCrB = -18;
constexpr int kChromaOffset = 128;

int Red(uint32_t p) {
  return static_cast<int>(p >> 16 & 0xFF);
}
int Green(uint32_t p) {
  return static_cast<int>(p >> 8 & 0xFF);
}
int Blue(uint32_t p) {
  return static_cast<int>(p & 0xFF);
}

inline uint8_t Y(uint32_t rgb) {
  // The 128 is half of the divisor 256 and rounds to nearest. White gives 220 * 255 + 128 = 56228,
  // shifted to 219, plus 16 = 235.
  return static_cast<uint8_t>(((kYr * Red(rgb) + kYg * Green(rgb) + kYb * Blue(rgb) + 128) >> 8) +
                              kYOffset);
}

// Four pixels' sums carry two more bits: the rounding and the shift grow by them.
inline uint8_t Cb(int r4, int g4, int b4) {
  // The weighted sum can be negative, so the shift must keep the sign. Pure blue gives 112 * 1020
  // + 512 = 114752, shifted to 112, plus 128 = 240.
  return static_cast<uint8_t>(((kCbR * r4 + kCbG * g4 + kCbB * b4 + 512) >> 10) + kChromaOffset);
}

inline uint8_t Cr(int r4, int g4, int b4) {
  return static_cast<uint8_t>(((kCrR * r4 + kCrG * g4 + kCrB * b4 + 512) >> 10) + kChromaOffset);
}

// Four pixels at a time in the compiler's generic vectors: two chroma pairs.
using Pixels4 = uint32_t __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Bytes4 = uint8_t __attribute__((vector_size(4)));

Pixels4 Load4(const uint32_t* p) {
  Pixels4 v;
  // Copying avoids any alignment demand on p, which may point at any even column.
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store4(uint8_t* p, Ints4 v) {
  const Bytes4 bytes = __builtin_convertvector(v, Bytes4);
  std::memcpy(p, &bytes, sizeof bytes);
}

Ints4 Channel(Pixels4 p, int shift) {
  // Lanes become signed here because the chroma weights are negative; after the mask the values
  // are at most 255, so the bits read the same.
  return reinterpret_cast<Ints4>(p >> shift & 0xFF);
}

Ints4 Y4(Pixels4 p) {
  return ((kYr * Channel(p, 16) + kYg * Channel(p, 8) + kYb * Channel(p, 0) + 128) >> 8) + kYOffset;
}

// Columns x ... x + 3 of two rows: four luma samples a row and two chroma pairs.
void Convert4(const uint32_t* top, const uint32_t* bottom, uint8_t* yTop, uint8_t* yBottom,
              uint8_t* cb, uint8_t* cr) {
  const Pixels4 a = Load4(top), b = Load4(bottom);
  Store4(yTop, Y4(a));
  Store4(yBottom, Y4(b));
  // Adding the rows first leaves one sum per column, at most 510.
  const Ints4 r = Channel(a, 16) + Channel(b, 16);
  const Ints4 g = Channel(a, 8) + Channel(b, 8);
  const Ints4 bl = Channel(a, 0) + Channel(b, 0);
  // Lanes 0 and 1 sum the columns of pair 0 and pair 1.
  const Ints4 r4 =
      __builtin_shufflevector(r, r, 0, 2, 0, 2) + __builtin_shufflevector(r, r, 1, 3, 1, 3);
  const Ints4 g4 =
      __builtin_shufflevector(g, g, 0, 2, 0, 2) + __builtin_shufflevector(g, g, 1, 3, 1, 3);
  const Ints4 b4 =
      __builtin_shufflevector(bl, bl, 0, 2, 0, 2) + __builtin_shufflevector(bl, bl, 1, 3, 1, 3);
  // Must stay in step with Cb and Cr, or the last pair of a row could differ from its neighbours.
  const Ints4 u = ((kCbR * r4 + kCbG * g4 + kCbB * b4 + 512) >> 10) + kChromaOffset;
  const Ints4 v = ((kCrR * r4 + kCrG * g4 + kCrB * b4 + 512) >> 10) + kChromaOffset;
  cb[0] = static_cast<uint8_t>(u[0]);
  cb[1] = static_cast<uint8_t>(u[1]);
  cr[0] = static_cast<uint8_t>(v[0]);
  cr[1] = static_cast<uint8_t>(v[1]);
}

}  // namespace

uint8_t Yuv420::Luma(uint32_t rgb) {
  return Y(rgb);
}

uint8_t Yuv420::ChromaBlue(int r4, int g4, int b4) {
  return Cb(r4, g4, b4);
}

uint8_t Yuv420::ChromaRed(int r4, int g4, int b4) {
  return Cr(r4, g4, b4);
}

void Yuv420::Convert(const Surface& picture, const Rect& area, const Planes& out) {
  assert(picture.width() % 2 == 0 && picture.height() % 2 == 0);
  // Clamping comes before rounding down: -3 becomes 0, and 5 becomes 4.
  const int x0 = std::max(area.left, 0) & ~1, y0 = std::max(area.top, 0) & ~1;
  // The right edge is exclusive and rounds up, 7 to 8; an even width keeps the minimum even.
  const int x1 = std::min((area.right + 1) & ~1, picture.width());
  const int y1 = std::min((area.bottom + 1) & ~1, picture.height());
  for (int y = y0; y < y1; y += 2) {
    const uint32_t* top = picture.RowFromTop(y);
    const uint32_t* bottom = picture.RowFromTop(y + 1);
    // Samples land at their picture coordinates, not relative to the area, so the planes must be
    // laid out for the whole picture.
    uint8_t* yTop = out.data[0] + static_cast<size_t>(y) * out.stride[0];
    uint8_t* yBottom = yTop + out.stride[0];
    uint8_t* cb = out.data[1] + static_cast<size_t>(y / 2) * out.stride[1];
    uint8_t* cr = out.data[2] + static_cast<size_t>(y / 2) * out.stride[2];
    int x = x0;
    for (; x + 4 <= x1; x += 4)
      Convert4(top + x, bottom + x, yTop + x, yBottom + x, cb + x / 2, cr + x / 2);
    // Runs at most once: columns 2 to 8 take one block at 2 and this pair at 6.
    for (; x < x1; x += 2) {
      const uint32_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
      yTop[x] = Y(a);
      yTop[x + 1] = Y(b);
      yBottom[x] = Y(c);
      yBottom[x + 1] = Y(d);
      const int r4 = Red(a) + Red(b) + Red(c) + Red(d);
      const int g4 = Green(a) + Green(b) + Green(c) + Green(d);
      const int b4 = Blue(a) + Blue(b) + Blue(c) + Blue(d);
      cb[x / 2] = Cb(r4, g4, b4);
      cr[x / 2] = Cr(r4, g4, b4);
    }
  }
}
