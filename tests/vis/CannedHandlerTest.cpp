/*
 * Drives CannedHandler one tick at a time and compares its surface with colours worked out in the
 * tests. BeginFrame moves the pulse and the colour cycle on and composes colour and picture,
 * DrawStamp blends an animation frame on top, and Present hands the result to the host's window;
 * tests of one step call Compose or DrawStamp alone. Rows count from the bottom, and neither
 * composing nor stamping writes the top one, so expectations treat y = kH - 1 apart. The canvas
 * keeps red in the low byte while the surface keeps it in the high colour byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/window/BlitWindow.h"
#include "platform/window/Window.h"
#include "player/mix/CStampSeq.h"
#include "player/skin/CBackgroundImage.h"
#include "player/vis/CannedHandler.h"
#include "player/vis/CurrentCanned.h"
#include "player/vis/VisBlitTargetWindow.h"
#include "tests/support/PictureCheck.h"
#include "tests/vis/VisTestSupport.h"

using vistest::FakeHost;

namespace {

constexpr int kW = 40;
constexpr int kH = 30;

// An 8-bit BMP in the 1078-byte layout whose pixel (x, r) has palette index
// index(x, r); palette entry i is the colour colours[i] (0x00RRGGBB).
std::vector<uint8_t> MakeBmp(int w, int h, const std::vector<uint32_t>& colours,
                             const std::function<uint8_t(int, int)>& index) {
  // BMP rows are padded to a multiple of four bytes: width 23 takes 24, width 10 takes 12.
  const int stride = (w + 3) / 4 * 4;
  // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes.
  // Zero filling covers fields not set below and palette entries without a colour. More than 256
  // colours would run into the pixels.
  std::vector<uint8_t> b(1078 + static_cast<size_t>(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 1078);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height means the rows are stored bottom first, so r = 0 is the lowest row.
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 8;
  for (size_t i = 0; i < colours.size(); ++i) {
    b[54 + 4 * i] = static_cast<uint8_t>(colours[i]);        // blue
    b[55 + 4 * i] = static_cast<uint8_t>(colours[i] >> 8);   // green
    b[56 + 4 * i] = static_cast<uint8_t>(colours[i] >> 16);  // red
  }
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) b[1078 + static_cast<size_t>(r) * stride + x] = index(x, r);
  return b;
}

CBackgroundImage MakePicture(int w, int h, const std::vector<uint32_t>& colours,
                             const std::function<uint8_t(int, int)>& index) {
  std::vector<uint8_t> bytes = MakeBmp(w, h, colours, index);
  CBackgroundImage picture;
  EXPECT_TRUE(picture.LoadBmp(bytes.data(), bytes.size()));
  return picture;
}

uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

struct CannedFixture {
  // host comes first because members are built in declaration order and canned is constructed from
  // it.
  FakeHost host{kW, kH};
  CannedHandler canned{host, 1, kW, kH};
};

::testing::AssertionResult IsFlat(const CannedHandler& canned, uint32_t colour,
                                  const std::string& name) {
  return vistest::PixelsAre(
      canned.surface(), [&](int, int y) { return y == kH - 1 ? CannedHandler::kGrey : colour; },
      name);
}

TEST(CannedHandler, AFreshHandlerShowsFlatDarkGrey) {
  CannedFixture f;
  EXPECT_TRUE(f.canned.pulse);
  EXPECT_FALSE(f.canned.cycling);
  EXPECT_FALSE(f.canned.pictureShown);
  EXPECT_EQ(f.canned.colourIndex, 15);
  EXPECT_EQ(f.canned.colour, 0x333333u);
  for (int x : {0, 17, kW - 1})
    for (int y : {0, 10, kH - 1}) EXPECT_EQ(f.canned.canvas().At(x, y), 0x333333u);
  // Pulse is on here, yet the colour stays still: each channel is 0x33 = 51, which is also the
  // floor the pulse darkens to.
  f.canned.BeginFrame();
  EXPECT_TRUE(IsFlat(f.canned, 0x333333, "CannedFresh"));
  f.canned.Update(FeedbackEvent{});  // ignores the sound
  EXPECT_TRUE(IsFlat(f.canned, 0x333333, "CannedFreshAfterUpdate"));
}

TEST(CannedHandler, PulseWithoutCyclingRisesTo255In32TicksAndStays) {
  CannedFixture f;
  f.canned.SetColourIndex(1);  // 0xF6140E
  f.canned.SetPulse(true);
  for (int tick = 1; tick <= 31; ++tick) {
    f.canned.BeginFrame();
    // The level climbs 8 a tick, so tick 31 gives 248 and the next would give 256; it is held at
    // 255 and the direction becomes 0. A direction of -1 goes with a rising level, because the
    // level is what gets taken off the colour.
    EXPECT_EQ(f.canned.fadeLevel, 8 * tick);
    EXPECT_EQ(f.canned.fadeDirection, -1);
  }
  f.canned.BeginFrame();
  EXPECT_EQ(f.canned.fadeLevel, 255);
  EXPECT_EQ(f.canned.fadeDirection, 0);
  for (int tick = 0; tick < 10; ++tick) f.canned.BeginFrame();
  EXPECT_EQ(f.canned.fadeLevel, 255);
  EXPECT_EQ(f.canned.colourIndex, 1);
  // At level 255 even the channel 0xF6 = 246 falls below 51 and is raised to it, and so are the
  // others: the result is 0x333333.
  EXPECT_TRUE(IsFlat(f.canned, 0x333333, "CannedPulsedDown"));
}

TEST(CannedHandler, PulseAndCyclingHoldEachColourFor64Ticks) {
  CannedFixture f;
  f.canned.SetCycling(true, 4);
  f.canned.SetPulse(true);
  int changes = 0;
  int lastChange = 0;
  int index = f.canned.colourIndex;
  for (int tick = 1; tick <= 64 * 20; ++tick) {
    f.canned.BeginFrame();
    if (f.canned.colourIndex != index) {
      EXPECT_EQ(f.canned.colourIndex, (index + 1) % 16);
      EXPECT_EQ(f.canned.colour, CannedHandler::kPalette[f.canned.colourIndex]);
      EXPECT_EQ(f.canned.fadeLevel, 255);
      // The level needs 32 ticks to reach 255 and another 32 to return to 0, so colours change at
      // ticks 32, 96, 160 and so on, the twentieth at 1248. Each change falls at level 255, where
      // every channel sits at 51 and the swap cannot be seen.
      EXPECT_EQ(tick - lastChange, changes == 0 ? 32 : 64) << tick;
      index = f.canned.colourIndex;
      lastChange = tick;
      ++changes;
    }
    if (tick == 64) {
      EXPECT_EQ(f.canned.fadeLevel, 0);
      EXPECT_EQ(f.canned.fadeDirection, -1);
    }
  }
  EXPECT_EQ(changes, 20);
  EXPECT_EQ(f.canned.colourIndex, (4 + 20) % 16);  // wrapped from 15 to 0
}

TEST(CannedHandler, CyclingWithoutPulseStepsEvery18TicksUnfaded) {
  CannedFixture f;
  f.canned.SetPulse(false);
  f.canned.SetCycling(true, 14);
  const int want[] = {15, 0, 1};
  for (int step = 0; step < 3; ++step) {
    for (int tick = 1; tick <= 18; ++tick) {
      f.canned.BeginFrame();
      EXPECT_EQ(f.canned.colourIndex, tick < 18 ? (step == 0 ? 14 : want[step - 1]) : want[step])
          << step << " " << tick;
      EXPECT_EQ(f.canned.fadeLevel, 0);
    }
  }
  EXPECT_TRUE(IsFlat(f.canned, CannedHandler::kPalette[1], "CannedCycling"));
}

TEST(CannedHandler, SetColourIndexIgnoresIndicesOutsideThePalette) {
  CannedFixture f;
  f.canned.SetColourIndex(9);
  for (int bad : {-1, 16, 1000, -2147483647 - 1}) {
    f.canned.SetColourIndex(bad);
    EXPECT_EQ(f.canned.colourIndex, 9);
    EXPECT_EQ(f.canned.colour, 0x209BBBu);
  }
  f.canned.SetCycling(true, 99);  // cycling still starts; the colour stays
  EXPECT_TRUE(f.canned.cycling);
  EXPECT_EQ(f.canned.colourIndex, 9);
}

TEST(CannedHandler, ComposeRevealsThePictureAsTheLevelRises) {
  CannedFixture f;
  // Picture: left half (200, 100, 255), right half (10, 20, 30).
  CBackgroundImage picture = MakePicture(kW, kH, {Rgb(200, 100, 255), Rgb(10, 20, 30)},
                                         [](int x, int) -> uint8_t { return x < kW / 2 ? 0 : 1; });
  f.canned.ShowPicture(picture);
  f.canned.pictureShown = true;
  f.canned.picture = &picture;
  const uint32_t colour = 0xF6A712;  // 246, 167, 18
  // Each channel is max(colour - level, 51) plus whatever the picture has above 255 - level. At
  // 128 the left red is 246 - 128 = 118, plus 200 - 127 = 73, so 191.
  struct Case {
    int level;
    uint32_t left, right;
  } cases[] = {
      // Level 0: the flat colour, blue held at 51; nothing of the picture shows.
      {0, Rgb(246, 167, 51), Rgb(246, 167, 51)},
      // Level 128: 118, 51, 51 plus the picture above 127.
      {128, Rgb(118 + 73, 51, 51 + 128), Rgb(118, 51, 51)},
      // Level 204: every channel at 51: the picture unchanged.
      {204, Rgb(200, 100, 255), Rgb(10, 20, 30)},
  };
  for (const Case& c : cases) {
    f.canned.surface().Clear(CannedHandler::kGrey);
    f.canned.Compose(colour, c.level);
    EXPECT_TRUE(vistest::PixelsAre(
        f.canned.surface(),
        [&](int x, int y) {
          if (y == kH - 1) return CannedHandler::kGrey;
          return x < kW / 2 ? c.left : c.right;
        },
        "CannedCompose" + std::to_string(c.level)))
        << c.level;
  }
  // Without pulse the colour is not darkened and the level plays no part.
  f.canned.pulse = false;
  // At level 0 the picture's threshold is 255 and adds nothing, and without pulse the blue 18 is
  // not raised to 51, so the colour comes out exact.
  f.canned.Compose(colour, 0);
  EXPECT_EQ(f.canned.surface().Get(0, 0), colour);
}

// Compose against the channel rule written out per pixel, over a picture of
// many colours, every kind of level, with and without pulse, on a width that
// leaves pixels past the last group of four.
TEST(CannedHandler, ComposeFollowsTheChannelRuleForEveryPixel) {
  constexpr int w = 23;
  constexpr int h = 7;
  FakeHost host(w, h);
  CannedHandler canned(host, 1, w, h);
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i)
    palette.push_back(Rgb(i, (i * 37) & 0xFF, (i * 101 + 7) & 0xFF));
  CBackgroundImage picture = MakePicture(
      w, h, palette, [](int x, int r) -> uint8_t { return static_cast<uint8_t>(x * 11 + r * 59); });
  canned.ShowPicture(picture);
  canned.pictureShown = true;
  canned.picture = &picture;
  for (bool pulse : {true, false})
    for (uint32_t colour : {0xF6A712u, 0xFFFFFFu, 0x000000u, 0x10E080u})
      for (int level : {-9, 0, 1, 77, 128, 203, 204, 250, 255, 400}) {
        canned.pulse = pulse;
        canned.surface().Clear(CannedHandler::kGrey);
        canned.Compose(colour, level);
        // Levels outside the range are expected to act like its ends: -9 as 0 and 400 as 255.
        const int l = std::clamp(level, 0, 255);
        int c[3] = {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                    static_cast<int>(colour & 0xFF)};
        if (pulse)
          for (int& v : c) v = std::max(v - l, 51);
        // When all three channels are at 51 or less the picture is expected as it is, with nothing
        // added. White with pulse shows the edge: level 203 leaves 52 and still blends, level 204
        // leaves 51 and shows the plain picture. Black without pulse takes this path at each
        // level.
        const bool unchanged = c[0] < 52 && c[1] < 52 && c[2] < 52;
        auto want = [&](int x, int y) -> uint32_t {
          if (y == h - 1) return CannedHandler::kGrey;
          // The canvas holds red lowest, so pc runs red, green, blue, in step with c; shifting out
          // left by 8 each round then ends with red highest, as the surface wants it.
          const uint32_t p = canned.canvas().At(x, y);  // 0x00BBGGRR
          const int pc[3] = {static_cast<int>(p & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                             static_cast<int>(p >> 16 & 0xFF)};
          uint32_t out = 0;
          for (int i = 0; i < 3; ++i) {
            const int v = unchanged ? pc[i] : std::min(c[i] + std::max(pc[i] - (255 - l), 0), 255);
            out = out << 8 | static_cast<uint32_t>(v);
          }
          return out;
        };
        ASSERT_TRUE(vistest::PixelsAre(canned.surface(), want,
                                       "ComposeRule" + std::to_string(pulse) + "-" +
                                           std::to_string(colour) + "-" + std::to_string(level)));
      }
}

TEST(CannedHandler, PicturesOfAnotherSizeAreCopiedOverTheOverlapOnly) {
  CannedFixture f;
  // Smaller: 10 x 5, every pixel its own colour.
  std::vector<uint32_t> palette;
  for (int i = 0; i < 50; ++i) palette.push_back(Rgb(i, 2 * i, 3 * i));
  // Fifty pixels with fifty different indices, in rows of 10 padded to 12 bytes: a copy with the
  // wrong row length or an offset of one pixel lands on a different colour.
  CBackgroundImage small =
      MakePicture(10, 5, palette, [](int x, int r) { return static_cast<uint8_t>(r * 10 + x); });
  f.canned.ShowPicture(small);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint32_t want = x < 10 && y < 5 ? small.Pixel(x, y) : StampCanvas::kBlank;
      ASSERT_EQ(f.canned.canvas().At(x, y), want) << x << "," << y;
    }
  }
  // Larger: 60 x 50; only its lower-left 40 x 30 is used, with its own row length.
  CBackgroundImage large =
      MakePicture(60, 50, palette, [](int x, int r) { return static_cast<uint8_t>((x + r) % 50); });
  f.canned.ShowPicture(large);
  // Comparing each pixel at its own x and y checks that rows step by 60, not by the canvas width
  // of 40.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(f.canned.canvas().At(x, y), large.Pixel(x, y));
  // An empty picture blanks the layer.
  f.canned.ShowPicture(CBackgroundImage());
  EXPECT_EQ(f.canned.canvas().At(0, 0), StampCanvas::kBlank);
}

TEST(CannedHandler, HidePictureBlanksLayerAndSurface) {
  CannedFixture f;
  CBackgroundImage picture =
      MakePicture(kW, kH, {Rgb(255, 0, 0)}, [](int, int) -> uint8_t { return 0; });
  f.canned.ShowPicture(picture);
  EXPECT_EQ(f.canned.canvas().At(3, 3), 0x0000FFu);  // the picture's own order: red low
  // A colour that HidePicture has to paint over. The check below includes the top row, so hiding
  // has to reach the whole height, unlike Compose.
  f.canned.surface().Clear(0x123456);
  f.canned.HidePicture();
  EXPECT_EQ(f.canned.canvas().At(3, 3), 0x333333u);
  for (int y : {0, kH - 1}) EXPECT_EQ(f.canned.surface().Get(5, y), 0x333333u);
  // A state that says the picture shows now shows the blank layer, not the
  // picture that was there.
  f.canned.pictureShown = true;
  // Grey has 51 in each channel, which makes Compose show the canvas unaltered, so any leftover of
  // the red picture would appear.
  f.canned.Compose(CannedHandler::kGrey, 0);
  EXPECT_TRUE(IsFlat(f.canned, 0x333333u, "hidden-picture-shown"));
}

// A sequence of frames w x h whose pixel (i, k) is pixel(i, k), 0xAARRGGBB.
std::unique_ptr<CStampSeq> MakeSequence(int frames, int w, int h,
                                        const std::function<uint32_t(int, int)>& pixel) {
  auto made = std::make_unique<CStampSeq>();
  CStampSeq& seq = *made;
  for (int n = 0; n < frames; ++n) {
    auto image = std::make_unique<CStampImage>();
    image->width = w;
    image->height = h;
    image->stride = CStampImage::StrideFor(w);
    image->pixels.assign(static_cast<size_t>(image->stride) * h, 0x00FF00FF);
    for (int k = 0; k < h; ++k)
      for (int i = 0; i < w; ++i)
        image->pixels[static_cast<size_t>(k) * image->stride + i] = pixel(i, k);
    // Frames built with this start value last one tick on the first run and two after Rewind, as
    // the 16-frame test counts.
    image->advanceToggle = 1;
    seq.images.push_back(std::move(image));
  }
  return made;
}

TEST(CannedHandler, DrawStampBlendsPremultipliedPixels) {
  CannedFixture f;
  f.canned.surface().Clear(Rgb(200, 200, 200));
  // Column 0: opacity 128 and colour 0 turns 200 into 99; column 1: opaque
  // replaces; column 2: transparent leaves the frame; column 3: the sum's carry
  // is dropped ((200 * 254) >> 8 = 198, + 255 = 453, kept to 8 bits: 197).
  std::unique_ptr<CStampSeq> owned = MakeSequence(1, 4, 1, [](int i, int) -> uint32_t {
    switch (i) {
      case 0:
        return 0x80000000;
      case 1:
        return 0xFF112233;
      case 2:
        return 0x00FFFFFF;
      default:
        return 0x01FFFFFF;
    }
  });
  CStampSeq& seq = *owned;
  // Position and offset add up: the stamp's corner lands at 5 + 2 = 7 across and 7 + 1 = 8 up.
  // Column 0 works out as 200 * (255 - 128) / 256 = 99 after truncation.
  seq.x = 5;
  seq.y = 7;
  seq.xOffset = 2;
  seq.yOffset = 1;
  f.canned.DrawStamp(seq);
  EXPECT_EQ(f.canned.surface().Get(7, 8), Rgb(99, 99, 99));
  EXPECT_EQ(f.canned.surface().Get(8, 8), 0x112233u);
  EXPECT_EQ(f.canned.surface().Get(9, 8), Rgb(200, 200, 200));
  EXPECT_EQ(f.canned.surface().Get(10, 8), Rgb(197, 197, 197));
  EXPECT_EQ(f.canned.surface().Get(7, 7), Rgb(200, 200, 200));
}

// Stamp pixels four at a time: groups all clear (whatever their colour bits),
// all opaque, opaque but one, clear but one, and every opacity in turn, over a
// frame of many colours, with a tail of pixels past the last group.
TEST(CannedHandler, DrawStampBlendsEveryGroupOfFourLikeEachPixel) {
  CannedFixture f;
  auto frame = [](int x, int y) { return Rgb(x * 7 % 256, y * 31 % 256, (x * y) % 256); };
  f.canned.surface().Clear(0);  // the top row, which no stamp writes
  for (int y = 0; y < kH - 1; ++y)
    for (int x = 0; x < kW; ++x) f.canned.surface().Put(x, y, frame(x, y));
  // Rows 0 to 3 of the stamp are the special groups; rows 4 and 5 mix opacities. Colours are not
  // premultiplied, so sums can pass 255 and exercise the dropped carry as well.
  auto stamp = [](int i, int k) -> uint32_t {
    const uint32_t colour = Rgb(i * 19 % 256, k * 40 % 256, 200);
    uint32_t alpha = 0;
    switch (k) {
      case 0:
        alpha = 0;
        break;
      case 1:
        alpha = 255;
        break;
      case 2:
        alpha = i % 4 == 3 ? 254 : 255;
        break;
      case 3:
        alpha = i % 4 == 1 ? 1 : 0;
        break;
      default:
        alpha = static_cast<uint32_t>(i * 23 + k) % 256;
        break;
    }
    return alpha << 24 | colour;
  };
  constexpr int kStampW = 13, kStampH = 6, kAtX = 3, kAtY = 2;
  std::unique_ptr<CStampSeq> owned = MakeSequence(1, kStampW, kStampH, stamp);
  owned->x = kAtX;
  owned->y = kAtY;
  f.canned.DrawStamp(*owned);
  EXPECT_TRUE(vistest::PixelsAre(
      f.canned.surface(),
      [&](int x, int y) -> uint32_t {
        const int i = x - kAtX, k = y - kAtY;
        if (y == kH - 1) return 0;
        if (i < 0 || i >= kStampW || k < 0 || k >= kStampH) return frame(x, y);
        const uint32_t s = stamp(i, k);
        // Opacity 0 is a case of its own: Blend would still scale the frame by 255 / 256, turning
        // 200 into 199, and add the stamp's colour bits.
        return (s >> 24) == 0 ? frame(x, y) : CannedHandler::Blend(frame(x, y), s);
      },
      "CannedStampGroups"));
}

// The animation hands its frames to the visualization window, which paints
// them into the back buffer as they are: no top byte may reach it, whatever
// the picture file's colour table or the stamps' opacity hold.
class VisMainWindow : public Window {
 public:
  static constexpr uint32_t kBackground = 0x00445566;
  // Four pixels larger each way than the surface, leaving a margin of 2 round the child window;
  // the background there must stay untouched by the blit.
  bool Open() { return CreateTopLevel("vis", Rect{0, 0, kW + 4, kH + 4}, kStyleVisible); }

 protected:
  bool OnEraseBkgnd(Canvas& canvas) override {
    canvas.FillRect(ClientRect(), kBackground);
    return true;
  }
};

// Replaces the fake window with a blit into a real one. It keeps only the handle, so the window
// has to be created before the host and stay open while frames are presented.
class WindowHost : public FakeHost {
 public:
  explicit WindowHost(WindowHandle vis) : FakeHost(kW, kH), vis_(vis) {}
  std::unique_ptr<VisBlitTarget> OpenWindow(intptr_t) override {
    return std::make_unique<VisBlitTargetWindow>(vis_);
  }

 private:
  WindowHandle vis_;
};

TEST(CannedHandler, HandedOverFramesReachTheBackBufferWithoutTopBytes) {
  VisMainWindow main;
  ASSERT_TRUE(main.Open());
  BlitWindow vis;
  ASSERT_TRUE(vis.CreateChild(&main, 1029, Rect{2, 2, 2 + kW, 2 + kH}, "", kStyleVisible));
  WindowHost host(vis.handle());
  CannedHandler canned(host, 1, kW, kH);
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i) palette.push_back(Rgb(i, 255 - i, (i * 53) & 0xFF));
  std::vector<uint8_t> bmp =
      MakeBmp(kW, kH, palette, [](int x, int r) { return static_cast<uint8_t>(x * 7 + r * 13); });
  // Byte 57 is the fourth of entry 0 (54 + 3). With 0xFF there, a palette copied whole would carry
  // a top byte into the frame.
  for (size_t i = 0; i < 256; ++i) bmp[57 + 4 * i] = 0xFF;  // the colour table's reserved bytes
  CBackgroundImage picture;
  ASSERT_TRUE(picture.LoadBmp(bmp.data(), bmp.size()));
  std::unique_ptr<CStampSeq> stamp = MakeSequence(1, 17, 9, [](int i, int k) -> uint32_t {
    const uint32_t alpha = k % 3 == 0 ? 255 : k % 3 == 1 ? static_cast<uint32_t>(i * 15) : 0;
    return alpha << 24 | Rgb(i * 15, 80, 200);
  });
  struct Case {
    const char* name;
    bool pictureShown, pulse;
    uint32_t colour;
  } cases[] = {
      {"flat", false, false, 0xF6A712},
      {"picture-as-it-is", true, false, CannedHandler::kGrey},
      {"picture-brightened", true, false, 0x9C112D},
      {"pulse", true, true, 0xF5F21F},
  };
  for (const Case& c : cases) {
    if (c.pictureShown)
      canned.ShowPicture(picture);
    else
      canned.HidePicture();
    canned.pictureShown = c.pictureShown;
    canned.pulse = c.pulse;
    canned.colour = c.colour;
    canned.BeginFrame();
    stamp->x = 3;
    stamp->y = 4;
    canned.DrawStamp(*stamp);
    // Copied after drawing and before Present, so the window is compared with what was handed over
    // rather than with a fixed picture; the level reached by the pulse does not matter.
    const std::vector<uint32_t> frame(canned.surface().pixels(),
                                      canned.surface().pixels() + kW * kH);
    canned.Present();
    PumpMessages(false);
    Surface want =
        Surface::Create(kW + 4, kH + 4, RowOrder::TopDown, VisMainWindow::kBackground).take();
    // The surface starts with the bottom row and the window with the top one, hence kH - 1 - y;
    // the mask drops the top byte that must not arrive.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        want.RowFromTop(2 + y)[2 + x] =
            frame[static_cast<size_t>(kH - 1 - y) * kW + x] & 0x00FFFFFFu;
    EXPECT_TRUE(SamePixels(main.Snapshot(), want, std::string("CannedHandedOver-") + c.name))
        << c.name;
  }
  vis.Destroy();
  main.Destroy();
}

TEST(CannedHandler, BlendMatchesTheChannelByChannelRule) {
  // Every opacity, and channel values around the edges, premultiplied or not.
  const uint32_t channels[] = {0, 1, 2, 99, 127, 128, 129, 200, 254, 255};
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t dc : channels) {
      for (uint32_t sc : channels) {
        const uint32_t d = dc << 16 | (255 - dc) << 8 | (dc ^ 0x55);
        const uint32_t s = a << 24 | sc << 16 | (sc / 2) << 8 | (255 - sc);
        uint32_t want = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          // The sum wraps at 256 instead of stopping at 255, and want has no top byte, so Blend
          // must not return the stamp's opacity.
          const uint32_t c = ((d >> shift & 0xFF) * (255 - a) / 256 + (s >> shift & 0xFF)) % 256;
          want |= c << shift;
        }
        ASSERT_EQ(CannedHandler::Blend(d, s), want) << std::hex << d << " " << s;
      }
    }
  }
}

TEST(CannedHandler, StampsAreClippedOnEverySide) {
  // At kW - 1, kH - 1 the only pixel on the surface falls in the top row, so nothing shows. The
  // largest int checks that adding a pixel index to the position does not wrap round to a visible
  // place.
  struct Case {
    int x, y;
  } cases[] = {{-2, 5},     {kW - 2, 5},      {10, -2},     {10, kH - 3},
               {-2, -2},    {kW - 1, kH - 1}, {-100000, 3}, {2147483647, 2147483647},
               {10, kH + 5}};
  for (const Case& c : cases) {
    CannedFixture f;
    f.canned.surface().Clear(0);
    std::unique_ptr<CStampSeq> owned = MakeSequence(
        1, 4, 4, [](int i, int k) -> uint32_t { return 0xFF000000u | Rgb(10 + i, 20 + k, 1); });
    CStampSeq& seq = *owned;
    // x goes through the position and y through the offset, with the other two left at their
    // defaults, so both ways of placing a stamp are clipped.
    seq.x = c.x;
    seq.yOffset = c.y;
    f.canned.DrawStamp(seq);
    EXPECT_TRUE(vistest::PixelsAre(
        f.canned.surface(),
        [&](int x, int y) -> uint32_t {
          const int64_t i = int64_t{x} - c.x;
          const int64_t k = int64_t{y} - c.y;
          if (y == kH - 1 || i < 0 || i >= 4 || k < 0 || k >= 4) return 0;
          return Rgb(10 + static_cast<int>(i), 20 + static_cast<int>(k), 1);
        },
        "CannedStampClip" + std::to_string(c.x) + "_" + std::to_string(c.y)));
    EXPECT_EQ(seq.currentFrame, 1);  // clipped or not, the frame advances
  }
}

TEST(CannedHandler, FramesLastOneTickOnTheFirstRunAndTwoLater) {
  CannedFixture f;
  std::unique_ptr<CStampSeq> owned = MakeSequence(16, 2, 2, [](int, int) { return 0xFFFFFFFFu; });
  CStampSeq& seq = *owned;
  int ticks = 0;
  while (!seq.Finished()) {
    f.canned.DrawStamp(seq);
    ++ticks;
  }
  EXPECT_EQ(ticks, 16);
  // Drawing a finished sequence must not move currentFrame past 16 or read a seventeenth image.
  f.canned.DrawStamp(seq);  // nothing once past the end
  EXPECT_EQ(seq.currentFrame, 16);
  seq.Rewind();
  ticks = 0;
  while (!seq.Finished()) {
    f.canned.DrawStamp(seq);
    ++ticks;
  }
  EXPECT_EQ(ticks, 32);
}

TEST(CannedHandler, AnEmptyFrameDrawsNothingButTakesItsTick) {
  // Frames 0 and 2 are opaque 2 x 2 squares, frame 1 has width 0 (a side of 0
  // decodes as an empty frame that keeps its place).
  CannedFixture f;
  std::unique_ptr<CStampSeq> owned = MakeSequence(3, 2, 2, [](int, int) { return 0xFF0000FFu; });
  CStampSeq& seq = *owned;
  CStampImage& empty = *seq.images[1];
  // Width, stride and pixels are emptied together while the height stays 2, so a draw that loops
  // over rows has no pixel to read.
  empty.width = 0;
  empty.stride = 0;
  empty.pixels.clear();
  seq.x = 3;
  seq.y = 4;
  const bool drawn[] = {true, false, true};
  for (int tick = 0; tick < 3; ++tick) {
    f.canned.surface().Clear(0);
    f.canned.DrawStamp(seq);
    EXPECT_EQ(seq.currentFrame, tick + 1);
    EXPECT_TRUE(vistest::PixelsAre(
        f.canned.surface(),
        [&](int x, int y) -> uint32_t {
          const bool inside = x >= 3 && x < 5 && y >= 4 && y < 6;
          return drawn[tick] && inside ? 0x0000FFu : 0;
        },
        "CannedEmptyFrameTick" + std::to_string(tick)));
  }
  EXPECT_TRUE(seq.Finished());
}

TEST(CannedHandler, ATickComposesDrawsAndPresents) {
  CannedFixture f;
  f.canned.SetColourIndex(3);
  f.canned.SetPulse(false);
  std::unique_ptr<CStampSeq> owned = MakeSequence(2, 2, 2, [](int, int) { return 0xFF0000FFu; });
  CStampSeq& seq = *owned;
  // The order matters: BeginFrame repaints the surface, so a stamp drawn before it would be lost,
  // and Present has to come last to include both.
  f.canned.BeginFrame();
  f.canned.DrawStamp(seq);
  f.canned.Present();
  VisBlitTargetMemory* window = f.host.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->BlitCount(), 1);
  std::vector<uint32_t> frame = window->Frame();  // top row first
  EXPECT_EQ(frame[0], 0x333333u);                 // the top row keeps the grey
  // The frame has its top row first, so index 29 * 40 = 1160 is the bottom left pixel, covered by
  // the stamp. Five columns on is past its width of 2 and shows palette entry 3.
  EXPECT_EQ(frame[static_cast<size_t>(kH - 1) * kW], 0x0000FFu);
  EXPECT_EQ(frame[static_cast<size_t>(kH - 1) * kW + 5], 0xF5F21Fu);
}

TEST(CannedHandler, DestructionClearsCurrentCanned) {
  FakeHost host(kW, kH);
  {
    CannedHandler canned(host, 1, kW, kH);
    CurrentCanned::Set(&canned);
    CurrentCanned access;
    EXPECT_EQ(access.get(), &canned);
  }
  // The closing brace ran the destructor, which has to clear the shared pointer; otherwise it
  // would point at a dead handler.
  EXPECT_FALSE(CurrentCanned::Exists());
  // Another handler going away leaves the current one alone.
  CannedHandler kept(host, 1, kW, kH);
  CurrentCanned::Set(&kept);
  { CannedHandler other(host, 1, kW, kH); }
  EXPECT_TRUE(CurrentCanned::Exists());
  // The current handler is shared by the whole process, so it is reset for the tests that follow.
  CurrentCanned::Set(nullptr);
}

}  // namespace
