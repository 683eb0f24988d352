#include "tests/support/HostileMix.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace hostile {

namespace {

constexpr int kStampEntries = 24;
constexpr int kFirstStampEntry = 3;
constexpr int kMixEntries = 33;
constexpr uint32_t kRecordSize = 16;
// Measured: a frame-bomb package deflates (best level) to about one byte in
// this many.
constexpr uint64_t kBytesPerCompressedByte = 513;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> FrameBombPackage(uint32_t frames, bool broken) {
  const uint64_t entries = uint64_t{frames} + 1;
  const uint64_t directory = 4 + kRecordSize * entries;
  // The frame table's one record (frame 0, 1, offsets 0), then the image:
  // width 0, height 0, no palette.
  const uint64_t tableAt = directory;
  const uint64_t imageAt = tableAt + kRecordSize;
  std::vector<uint8_t> out(static_cast<size_t>(imageAt + kRecordSize), 0);
  PutU32(out, 0, static_cast<uint32_t>(entries));
  PutU32(out, 4, static_cast<uint32_t>(tableAt));
  PutU32(out, 8, kRecordSize);
  PutU32(out, static_cast<size_t>(tableAt) + 4, 1);
  if (broken) PutU32(out, static_cast<size_t>(imageAt) + 12, 300);  // palette count
  for (uint64_t i = 1; i < entries; ++i) {
    const size_t at = static_cast<size_t>(4 + kRecordSize * i);
    PutU32(out, at, static_cast<uint32_t>(imageAt));
    PutU32(out, at + 4, kRecordSize);
  }
  return out;
}

std::vector<uint8_t> FrameBombMix(uint32_t frames, const std::vector<std::vector<uint8_t>>& base) {
  return StampMix(FrameBombPackage(frames), base);
}

std::vector<uint8_t> StampMix(const std::vector<uint8_t>& bomb,
                              const std::vector<std::vector<uint8_t>>& base) {
  // Deflated once and copied into every stamp entry: a bomb of tens of
  // megabytes a package would take seconds to compress 24 times.
  uLongf packedSize = compressBound(bomb.size());
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, bomb.data(), bomb.size(), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("cannot deflate the stamp package");
  packed.resize(packedSize);
  struct Entry {
    const std::vector<uint8_t>* data;
    uint32_t unpacked;
    uint32_t stored;  // 0: as is
  };
  std::vector<Entry> entries;
  static const std::vector<uint8_t> kNothing;
  for (int i = 0; i < kMixEntries; ++i) {
    const size_t index = static_cast<size_t>(i);
    if (i >= kFirstStampEntry && i < kFirstStampEntry + kStampEntries) {
      entries.push_back(
          {&packed, static_cast<uint32_t>(bomb.size()), static_cast<uint32_t>(packed.size())});
    } else if (index < base.size()) {
      entries.push_back({&base[index], static_cast<uint32_t>(base[index].size()), 0});
    } else {
      entries.push_back({&kNothing, 0, 0});
    }
  }
  std::vector<uint8_t> out(4 + kRecordSize * entries.size(), 0);
  PutU32(out, 0, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 4 + kRecordSize * i;
    PutU32(out, at, static_cast<uint32_t>(out.size()));
    PutU32(out, at + 4, entries[i].unpacked);
    PutU32(out, at + 8, entries[i].stored);
    out.insert(out.end(), entries[i].data->begin(), entries[i].data->end());
  }
  return out;
}

uint32_t FramesForMixOf(uint64_t bytes) {
  const uint64_t perPackage = bytes / kStampEntries * kBytesPerCompressedByte / kRecordSize;
  return static_cast<uint32_t>(std::min<uint64_t>(perPackage, UINT32_MAX / 2));
}

}  // namespace hostile
