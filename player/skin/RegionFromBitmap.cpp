#include "player/skin/RegionFromBitmap.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kColourMask = 0x00FFFFFF;

// One past the last pixel from x on that is inside; the two cases get their
// own loops so the scan compares once per pixel.
template <bool kExcludeKey>
int RunEnd(const uint32_t* row, int x, int width, uint32_t wanted) {
  if constexpr (kExcludeKey) {
    while (x < width && (row[x] & kColourMask) != wanted) ++x;
  } else {
    while (x < width && (row[x] & kColourMask) == wanted) ++x;
  }
  return x;
}

void Flush(std::vector<Rect>& runs, Region& result) {
  if (runs.empty()) return;
  result.Union(Region::FromRects(runs));
  runs.clear();
}

}  // namespace

std::unique_ptr<Region> RegionFromBitmap(const Surface* bitmap, uint32_t key, bool excludeKey) {
  if (bitmap == nullptr || bitmap->empty()) return nullptr;
  try {
    auto result = std::make_unique<Region>();
    const uint32_t wanted = key & kColourMask;
    const int width = bitmap->width();
    const int height = bitmap->height();
    std::vector<Rect> runs;
    // A row holds at most (width + 1) / 2 runs; small pictures need no full batch.
    const size_t mostRuns = static_cast<size_t>(width / 2 + 1) * static_cast<size_t>(height);
    runs.reserve(std::min(mostRuns, static_cast<size_t>(kRegionRunBatch)));
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = bitmap->RowFromTop(y);
      int x = 0;
      while (x < width) {
        const int start = x;
        x = excludeKey ? RunEnd<true>(row, x, width, wanted) : RunEnd<false>(row, x, width, wanted);
        if (x > start) {
          runs.push_back(Rect{start, y, x, y + 1});
          if (static_cast<int>(runs.size()) == kRegionRunBatch) Flush(runs, *result);
        }
        ++x;  // the pixel that ended the run is outside
      }
    }
    Flush(runs, *result);
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
