/*
 * Checks the packer's colour conversion in two stages. The sample functions are first compared
 * with known BT.601 values and with the real-number formulas; Convert is then compared with those
 * same functions, pixel by pixel. Buffers filled beforehand with a marker show that nothing
 * outside the converted area was written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/mixpack/Yuv420.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

// BT.601 in real numbers, limited range: what the 8-bit arithmetic approximates.
double RealLuma(double r, double g, double b) {
  // The weights add up to 219, so white lands on 16 + 219 = 235.
  return 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
}
double RealBlue(double r, double g, double b) {
  // The chroma weights add up to zero, here and in RealRed, so every grey lands on 128.
  return 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
}
double RealRed(double r, double g, double b) {
  return 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
}

TEST(Yuv420, SamplesFollowBt601LimitedRange) {
  struct Case {
    uint32_t rgb;
    int y, cb, cr;  // the standard's values for the primaries, black and white
  } cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 81, 90, 240},
      {0x00FF00, 145, 54, 34},  {0x0000FF, 41, 240, 110},  {0x808080, 126, 128, 128},
  };
  for (const Case& c : cases) {
    const int r = c.rgb >> 16 & 0xFF, g = c.rgb >> 8 & 0xFF, b = c.rgb & 0xFF;
    EXPECT_NEAR(Yuv420::Luma(c.rgb), c.y, 1) << std::hex << c.rgb;
    // The chroma functions take channel sums over a 2 x 2 block, so a single colour is passed as
    // four times its value.
    EXPECT_NEAR(Yuv420::ChromaBlue(4 * r, 4 * g, 4 * b), c.cb, 1) << std::hex << c.rgb;
    EXPECT_NEAR(Yuv420::ChromaRed(4 * r, 4 * g, 4 * b), c.cr, 1) << std::hex << c.rgb;
  }
  // Every colour within one step of the real-number values.
  for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x010305) {
    // The step changes all three channels at once and gives 254 sample colours across the range.
    const double r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    ASSERT_NEAR(Yuv420::Luma(rgb), RealLuma(r, g, b), 1.0) << std::hex << rgb;
    ASSERT_NEAR(Yuv420::ChromaBlue(4 * r, 4 * g, 4 * b), RealBlue(r, g, b), 1.0) << std::hex << rgb;
    ASSERT_NEAR(Yuv420::ChromaRed(4 * r, 4 * g, 4 * b), RealRed(r, g, b), 1.0) << std::hex << rgb;
  }
}

TEST(Yuv420, ConvertsTheAreaGrownToEvenCornersAndNothingElse) {
  constexpr int kW = 22, kH = 10;
  Surface picture = Surface::Create(kW, kH).take();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      picture.RowFromTop(y)[x] = static_cast<uint32_t>((x * 37 + y * 11) % 256) << 16 |
                                 static_cast<uint32_t>((x * 5 + y * 71) % 256) << 8 |
                                 static_cast<uint32_t>((x * y * 13) % 256);
  // Area is what the caller asks for and grown is what must be written: left and top go down to
  // even numbers and the result stays inside the picture. The one-pixel area (5, 3) to (6, 4)
  // becomes the full block (4, 2) to (6, 4), because chroma exists only per block.
  struct Case {
    const char* name;
    Rect area, grown;
  } cases[] = {
      {"whole", Rect{0, 0, kW, kH}, Rect{0, 0, kW, kH}},
      {"odd corners", Rect{3, 1, 16, 6}, Rect{2, 0, 16, 6}},
      {"narrow", Rect{5, 3, 6, 4}, Rect{4, 2, 6, 4}},
      {"beyond the picture", Rect{-3, -1, kW + 5, kH + 3}, Rect{0, 0, kW, kH}},
  };
  for (const Case& c : cases) {
    // New buffers for each case, so samples written by an earlier case cannot hide a missing
    // write.
    std::vector<uint8_t> luma(kW * kH, kUntouched), cb(kW / 2 * kH / 2, kUntouched),
        cr(kW / 2 * kH / 2, kUntouched);
    Yuv420::Planes planes;
    planes.data[0] = luma.data();
    planes.data[1] = cb.data();
    planes.data[2] = cr.data();
    planes.stride[0] = kW;
    planes.stride[1] = planes.stride[2] = kW / 2;
    Yuv420::Convert(picture, c.area, planes);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool in = c.grown.Contains(x, y);
        EXPECT_EQ(luma[y * kW + x], in ? Yuv420::Luma(picture.RowFromTop(y)[x]) : kUntouched)
            << c.name << " " << x << "," << y;
      }
    }
    for (int y = 0; y < kH / 2; ++y) {
      for (int x = 0; x < kW / 2; ++x) {
        int r4 = 0, g4 = 0, b4 = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t p = picture.RowFromTop(2 * y + dy)[2 * x + dx];
            r4 += p >> 16 & 0xFF;
            g4 += p >> 8 & 0xFF;
            b4 += p & 0xFF;
          }
        // Grown has even corners, so a block lies wholly inside or wholly outside and its top-left
        // pixel decides for all four.
        const bool in = c.grown.Contains(2 * x, 2 * y);
        EXPECT_EQ(cb[y * kW / 2 + x], in ? Yuv420::ChromaBlue(r4, g4, b4) : kUntouched)
            << c.name << " " << x << "," << y;
        EXPECT_EQ(cr[y * kW / 2 + x], in ? Yuv420::ChromaRed(r4, g4, b4) : kUntouched)
            << c.name << " " << x << "," << y;
      }
    }
  }
}

}  // namespace
