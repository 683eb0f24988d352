// The bitmap utilities at the sizes the player meets: the default skin
// picture's size for the window shape, the visualization area's size for a
// background picture.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/BmpFile.h"
#include "player/skin/CBackgroundImage.h"
#include "player/skin/RegionFromBitmap.h"

namespace {

constexpr int kSkinWidth = 480;
constexpr int kSkinHeight = 360;
constexpr int kVisWidth = 255;
constexpr int kVisHeight = 172;

// A rounded skin with key-coloured corners, a few see-through slots and
// scattered key pixels: a few thousand runs, like a detailed skin.
Surface SkinPicture(int* runs) {
  Surface s = Surface::Create(kSkinWidth, kSkinHeight, RowOrder::BottomUp, 0x405060).take();
  // The fixed seed gives the same picture on each run, so the counters and timings of two runs can
  // be compared.
  std::mt19937 rng(3);
  const double cx = kSkinWidth / 2.0, cy = kSkinHeight / 2.0;
  for (int y = 0; y < kSkinHeight; ++y) {
    uint32_t* row = s.RowFromTop(y);
    for (int x = 0; x < kSkinWidth; ++x) {
      const double dx = (x - cx) / cx, dy = (y - cy) / cy;
      // Fourth powers cut only the corners: at (0, 0) both terms are 1 and their sum of 2 is
      // outside, while at (0, 180), the middle of the left edge, the sum is 1 and the pixel stays.
      const bool outside = dx * dx * dx * dx + dy * dy * dy * dy > 1.0;
      const bool slot = y % 24 < 3 && x % 40 > 30;
      if (outside || slot || rng() % 50 == 0) row[x] = kSkinTransparentKey;
    }
  }
  *runs = 0;
  for (int y = 0; y < kSkinHeight; ++y)
    for (int x = 0; x < kSkinWidth; ++x) {
      const bool in = s.PixelFromTop(x, y) != kSkinTransparentKey;
      // A run starts at a non-key pixel that is in column 0 or right after a key pixel, so a row
      // with a single key pixel in its middle counts as two runs.
      if (in && (x == 0 || s.PixelFromTop(x - 1, y) == kSkinTransparentKey)) ++*runs;
    }
  return s;
}

void BM_RegionFromSkinPicture(benchmark::State& state) {
  int runs = 0;
  const Surface picture = SkinPicture(&runs);
  size_t rects = 0;
  for (auto _ : state) {
    std::unique_ptr<Region> region = RegionFromBitmap(&picture, kSkinTransparentKey, true);
    rects = region->Rects().size();
    benchmark::DoNotOptimize(region);
  }
  state.counters["runs"] = runs;
  state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_RegionFromSkinPicture)->Unit(benchmark::kMicrosecond);

void BM_BackgroundLoadBmp(benchmark::State& state) {
  std::vector<uint32_t> palette(256);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint32_t>(i * 0x010203);
  std::vector<uint8_t> indices(kVisWidth * kVisHeight);
  // 31 shares no factor with 256, so the indices pass through the whole palette before they
  // repeat: 0, 31, 62 and so on, with i = 9 giving 279 - 256 = 23.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 31);
  const std::vector<uint8_t> file = WriteBmp8(kVisWidth, kVisHeight, palette, indices);
  for (auto _ : state) {
    CBackgroundImage image;
    benchmark::DoNotOptimize(image.LoadBmp(file.data(), file.size()));
    benchmark::DoNotOptimize(image.pixels());
  }
}
BENCHMARK(BM_BackgroundLoadBmp)->Unit(benchmark::kMicrosecond);

void BM_ReadSkinBmp24(benchmark::State& state) {
  int runs = 0;
  const std::vector<uint8_t> file = WriteBmp24(SkinPicture(&runs));
  for (auto _ : state) {
    Result<Surface> s = ReadBmp(file.data(), file.size());
    benchmark::DoNotOptimize(s.ok());
  }
}
BENCHMARK(BM_ReadSkinBmp24)->Unit(benchmark::kMicrosecond);

void BM_UnionOneRowBatch(benchmark::State& state) {
  // One full batch of one-row runs into a region that already holds a shape.
  std::vector<Rect> batch;
  // Both loops test the size, so the batch ends exactly full even inside a row. Left edges shift
  // with y % 7 while right edges stay, so runs in neighbouring rows differ (0 to 30, then 1 to 30)
  // and cannot merge into taller rectangles.
  for (int y = 0; static_cast<int>(batch.size()) < kRegionRunBatch; ++y)
    for (int x = 0; x < 400 && static_cast<int>(batch.size()) < kRegionRunBatch; x += 40)
      batch.push_back(Rect{x + y % 7, y, x + 30, y + 1});
  Region base(Rect{0, 0, 480, 360});
  base.Subtract(Region(Rect{100, 50, 300, 250}));
  for (auto _ : state) {
    // Starts from a fresh copy, because from the second iteration on r would already hold the
    // batch; the copy and FromRects are part of the measured time.
    Region r = base;
    r.Union(Region::FromRects(batch));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnionOneRowBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
