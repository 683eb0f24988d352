// The trace family: GhostHandler, SmokeHandler (trails), ElectricHandler,
// AuroraHandler (beams), and the Fade they share.
#include <gtest/gtest.h>

#include <type_traits>

#include "player/vis/AuroraHandler.h"
#include "player/vis/ElectricHandler.h"
#include "player/vis/GhostHandler.h"
#include "player/vis/SmokeHandler.h"
#include "tests/vis/VisTestSupport.h"

using vistest::Constant;
using vistest::FakeHost;
using vistest::Snapshot;

namespace {

constexpr uint32_t kDot = 0xFFFFFF;
constexpr uint32_t kTrail = 0x806040;

uint32_t Grey(int v) {
  const uint32_t c = static_cast<uint32_t>(std::max(v, 0));
  return c << 16 | c << 8 | c;
}

TEST(TraceHandler, FadeDimsEachChannelAndClampsTheStep) {
  struct Case {
    uint32_t v;
    int32_t d;
    uint32_t want;
  } cases[] = {
      {0x806040, 16, 0x705030},  {0x806040, 0x50, 0x301000},
      {0x806040, 0, 0x806040},   {0x806040, -40, 0x806040},  // a negative skin fade is taken as 0
      {0xFF102030, 1, 0x0F1F2F},                             // the top byte is dropped
      {0xFFFFFF, 1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceHandler::Fade(c.v, c.d), c.want) << std::hex << c.v;
  // Every channel value against every step, each channel on its own.
  for (uint32_t c = 0; c < 256; ++c) {
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t f = c > k ? c - k : 0;
      const uint32_t v = c << 16 | (255 - c) << 8 | (c ^ 0xA5);
      const uint32_t want =
          f << 16 | ((255 - c) > k ? 255 - c - k : 0) << 8 | ((c ^ 0xA5) > k ? (c ^ 0xA5) - k : 0);
      ASSERT_EQ(TraceHandler::FadeBy(v, k), want) << c << " " << k;
    }
  }
}

struct TrailFixture {
  FakeHost host;
  TrailFixture(int w, int h, int32_t fade) : host(w, h) {
    host.colours.ghostDotColour = Constant(kDot);
    host.colours.ghostTrailColour = Constant(kTrail);
    host.colours.ghostFade = fade;
    host.colours.smokeDotColour = Constant(kDot);
    host.colours.smokeTrailColour = Constant(kTrail);
    host.colours.smokeFade = fade;
  }
};

TEST(GhostHandler, TrailsDriftOutwardOneRowPerEventAndFade) {
  TrailFixture f(4, 8, 16);
  GhostHandler ghost(f.host, 1, 4, 8);
  Snapshot still = Snapshot::Flat(0);  // every column at row 4
  for (int events = 1; events <= 6; ++events) {
    ghost.Update(still.event);
    auto want = [&](int, int y) -> uint32_t {
      if (y == 7) return 0;  // the top row is never shown
      if (y == 4) return kDot;
      const int j = std::abs(y - 4);
      if (j >= events) return 0;
      return TraceHandler::Fade(kTrail, 16 * j);
    };
    EXPECT_TRUE(vistest::PixelsAre(ghost.surface(), want, "GhostStill" + std::to_string(events)));
  }
  // The history keeps the trail colour at the point, and the row the surface never shows.
  EXPECT_EQ(ghost.History(0, 4), kTrail);
  EXPECT_EQ(ghost.History(0, 7), TraceHandler::Fade(kTrail, 48));
  EXPECT_EQ(ghost.historyRows(), 8);
}

TEST(GhostHandler, AMovingPointCarriesItsTrailAlong) {
  TrailFixture f(1, 8, 16);
  GhostHandler ghost(f.host, 1, 1, 8);
  std::vector<int8_t> at4(256, 0);    // row 4
  std::vector<int8_t> at2(256, -64);  // -64 * 8 / 256 + 4 = 2
  Snapshot a(at4);
  Snapshot b(at2);
  ghost.Update(a.event);
  ghost.Update(b.event);
  // Everything above the new point moved up one row: the old mark is at 5 now.
  const uint32_t want[8] = {0, 0, kDot, 0, 0, TraceHandler::Fade(kTrail, 16), 0, 0};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(ghost.surface().Get(0, y), want[y]) << y;
}

TEST(GhostHandler, ZeroAndNegativeFadesNeverDim) {
  for (int32_t fade : {0, -7}) {
    TrailFixture f(1, 8, fade);
    GhostHandler ghost(f.host, 1, 1, 8);
    Snapshot still = Snapshot::Flat(0);
    for (int i = 0; i < 4; ++i) ghost.Update(still.event);
    for (int y : {0, 1, 2, 3, 5, 6})
      EXPECT_EQ(ghost.surface().Get(0, y), y == 0 ? 0u : kTrail) << y;
  }
}

TEST(SmokeHandler, ABandOfThreeRowsClippedAtTheEdges) {
  TrailFixture f(2, 8, 32);
  SmokeHandler smoke(f.host, 1, 2, 8);
  EXPECT_EQ(smoke.historyRows(), 9);
  // Sample -128 with an even height lands in row 0: the band loses its lower row.
  Snapshot bottom = Snapshot::Flat(-128);
  smoke.Update(bottom.event);
  smoke.Update(bottom.event);
  const uint32_t want[8] = {kDot, kDot, TraceHandler::Fade(kTrail, 32), 0, 0, 0, 0, 0};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(smoke.surface().Get(1, y), want[y]) << y;

  // Row H - 1 (sample 127): shown only at row 6; the history holds rows 6 ... 8.
  TrailFixture g(2, 8, 32);
  SmokeHandler top(g.host, 1, 2, 8);
  Snapshot high = Snapshot::Flat(127);
  top.Update(high.event);
  EXPECT_EQ(top.surface().Get(0, 6), kDot);
  EXPECT_EQ(top.surface().Get(0, 7), 0u);
  EXPECT_EQ(top.surface().Get(0, 5), 0u);
  for (int r : {6, 7, 8}) EXPECT_EQ(top.History(0, r), kTrail) << r;
  EXPECT_EQ(top.History(0, 5), 0u);
  // The next event at the middle (row 4) pushes rows 5 ... 7 up: 6 -> 7 and so on.
  Snapshot middle = Snapshot::Flat(0);
  top.Update(middle.event);
  for (int y : {3, 4, 5}) EXPECT_EQ(top.surface().Get(0, y), kDot) << y;
  EXPECT_EQ(top.surface().Get(0, 6), 0u);  // history 5 was black
  EXPECT_EQ(top.History(0, 7), TraceHandler::Fade(kTrail, 32));
  EXPECT_EQ(top.History(0, 8), kTrail);  // the extra row only ever serves the band
}

template <typename Beam>
void CheckBeam(int32_t d, const char* name) {
  FakeHost host(2, 40);
  host.colours.electricDotColour = Constant(kDot);
  host.colours.electricBeamColour = Constant(0xC8C8C8);
  host.colours.auroraDotColour = Constant(kDot);
  host.colours.auroraBeamColour = Constant(0xC8C8C8);
  Beam beam(host, 1, 2, 40);
  const uint32_t kept = 0x0A0B0C;
  beam.surface().Clear(kept);
  Snapshot middle = Snapshot::Flat(0);  // row 20
  beam.Update(middle.event);
  auto want = [&](int, int y) -> uint32_t {
    if (y == 0 || y == 38 || y == 39) return kept;  // reached only by the point itself
    if (y == 20) return kDot;
    return Grey(200 - d * std::abs(y - 20));
  };
  EXPECT_TRUE(vistest::PixelsAre(beam.surface(), want, std::string(name) + "Middle"));

  // A point in row 0 draws only upward from it.
  Snapshot bottom = Snapshot::Flat(-128);
  beam.surface().Clear(kept);
  beam.Update(bottom.event);
  auto want0 = [&](int, int y) -> uint32_t {
    if (y == 38 || y == 39) return kept;
    if (y == 0) return kDot;
    return Grey(200 - d * y);
  };
  EXPECT_TRUE(vistest::PixelsAre(beam.surface(), want0, std::string(name) + "Bottom"));

  // A point in row H - 2 is drawn there; the beam goes down from it.
  std::vector<int8_t> nearTop(256, 115);  // 115 * 40 / 256 + 20 = 37
  Snapshot high(nearTop);
  beam.surface().Clear(kept);
  beam.Update(high.event);
  EXPECT_EQ(beam.surface().Get(0, 37), kDot);
  EXPECT_EQ(beam.surface().Get(0, 38), kept);
  EXPECT_EQ(beam.surface().Get(0, 36), Grey(200 - d));
  EXPECT_EQ(beam.surface().Get(0, 0), kept);

  // A point in row H - 1 is never shown, but the beam below it starts at H - 2.
  Snapshot top = Snapshot::Flat(127);  // 127 * 40 / 256 + 20 = 39
  beam.surface().Clear(kept);
  beam.Update(top.event);
  EXPECT_EQ(beam.surface().Get(0, 39), kept);
  EXPECT_EQ(beam.surface().Get(0, 38), Grey(200 - d));
  EXPECT_EQ(beam.surface().Get(0, 1), Grey(200 - 38 * d));
  EXPECT_EQ(beam.surface().Get(0, 0), kept);
}

TEST(ElectricHandler, BeamFadesByTwelvePerRow) {
  EXPECT_EQ(ElectricHandler::kFade, 12);
  CheckBeam<ElectricHandler>(12, "Electric");
}

TEST(AuroraHandler, BeamFadesByTwoPerRow) {
  EXPECT_EQ(AuroraHandler::kFade, 2);
  CheckBeam<AuroraHandler>(2, "Aurora");
}

// Update goes row by row for speed; it must give exactly what Plot gives
// column by column.
template <typename Trace>
void CheckRowOrderMatchesColumnOrder(int w, int h, int32_t fade) {
  FakeHost host(w, h);
  SkinColour ramp{};
  ramp.red = -1;
  ramp.green = -4;
  ramp.blue = 0xC0;
  SkinColour other{};
  other.red = 0xFF;
  other.green = -2;
  other.blue = -3;
  host.colours.ghostDotColour = host.colours.smokeDotColour = other;
  host.colours.electricDotColour = host.colours.auroraDotColour = other;
  host.colours.ghostTrailColour = host.colours.smokeTrailColour = ramp;
  host.colours.electricBeamColour = host.colours.auroraBeamColour = ramp;
  host.colours.ghostFade = host.colours.smokeFade = fade;
  Trace fast(host, 1, w, h);
  Trace slow(host, 1, w, h);
  uint32_t seed = 12345;
  for (int event = 0; event < 12; ++event) {
    std::vector<int8_t> left(256);
    for (int8_t& v : left) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<int8_t>(seed >> 16);
    }
    if (event == 3) std::fill(left.begin(), left.end(), -128);
    if (event == 4) std::fill(left.begin(), left.end(), 127);
    Snapshot snap(left, &left);
    fast.Update(snap.event);
    const int first = 256 < w ? w - 256 : 0;
    for (int x = first; x < std::min(256, w); ++x) slow.Plot(x, left[x] * h / 256 + h / 2);
    ASSERT_TRUE(vistest::PixelsAre(
        fast.surface(), [&](int x, int y) { return slow.surface().Get(x, y); },
        "RowOrder" + std::to_string(w) + "x" + std::to_string(h) + "e" + std::to_string(event)));
    if constexpr (std::is_base_of_v<TrailHandler, Trace>) {
      for (int r = 0; r < fast.historyRows(); ++r)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(fast.History(x, r), slow.History(x, r)) << x << "," << r << " event " << event;
    }
  }
}

TEST(TraceHandler, RowByRowDrawingEqualsColumnByColumn) {
  for (auto [w, h] : {std::pair{255, 172}, {300, 41}, {7, 2}, {20, 1}, {3, 3}}) {
    CheckRowOrderMatchesColumnOrder<GhostHandler>(w, h, 9);
    CheckRowOrderMatchesColumnOrder<SmokeHandler>(w, h, 40);
    CheckRowOrderMatchesColumnOrder<GhostHandler>(w, h, -3);
    CheckRowOrderMatchesColumnOrder<ElectricHandler>(w, h, 0);
    CheckRowOrderMatchesColumnOrder<AuroraHandler>(w, h, 0);
  }
}

}  // namespace
