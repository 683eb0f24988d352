#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/vis/ColourRamp.h"

namespace {

// Every ramp code and constants of every kind on each channel, crossed so a
// channel put in the wrong byte or the wrong part shows.
std::vector<SkinColour> Colours() {
  const int32_t settings[] = {RAMP_X, RAMP_Y, RAMP_X_DOWN, RAMP_Y_DOWN, 0, 0x7F, 300, -5};
  std::vector<SkinColour> out;
  for (int32_t r : settings)
    for (int32_t g : settings) out.push_back(SkinColour{r, g, settings[(r + 2 * g + 64) & 7]});
  return out;
}

TEST(ColourRamp, EveryPixelIsWhatTheSkinColourEvaluatesTo) {
  struct Size {
    int w, h;
  } sizes[] = {{255, 172}, {1, 1}, {7, 3}, {3, 300}};
  for (const SkinColour& c : Colours())
    for (const Size& s : sizes) {
      const ColourRamp ramp(c, s.w, s.h);
      const std::string what = std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                               std::to_string(c.blue) + " on " + std::to_string(s.w) + "x" +
                               std::to_string(s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          ASSERT_EQ(ramp.At(x, y), EvalSkinColour(c, x, y, s.w, s.h))
              << what << " at " << x << "," << y;
      // Coordinates off the surface still get the skin's arithmetic.
      for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {s.w, 0}, {0, s.h}, {s.w + 9, s.h + 9}})
        EXPECT_EQ(ramp.At(x, y), EvalSkinColour(c, x, y, s.w, s.h))
            << what << " at " << x << "," << y;
    }
}

TEST(ColourRamp, AnEmptyRampEvaluatesOnDemand) {
  EXPECT_EQ(ColourRamp().At(0, 0), 0u);
  const SkinColour c{RAMP_X, 12, RAMP_Y_DOWN};
  const ColourRamp none(c, 0, 0);
  EXPECT_EQ(none.At(3, 4), EvalSkinColour(c, 3, 4, 0, 0));
}

}  // namespace
