// Fixtures for the mix-format suites, made by code: a file writer, stamp-image
// entries and stamp packages, little-endian patching.
// Thread contract: test thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/authoring/PackBuilder.h"

namespace mixtest {

// Writes `bytes` as the file `path`; returns the path.
inline std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes.at(at) = static_cast<uint8_t>(v);
  bytes.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

inline void AppendU32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Offset of word (0 data offset, 1 unpacked size, 2 stored size, 3 reserved)
// of directory record index.
inline size_t DirWord(int index, int word) {
  return 4 + 16 * static_cast<size_t>(index) + 4 * static_cast<size_t>(word);
}

// Pseudo-random bytes that deflate cannot shrink.
inline std::vector<uint8_t> NoiseBytes(size_t n, uint32_t seed = 12345) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

struct PaletteEntry {
  uint8_t blue, green, red, opacity;
};

// The transparent key every stored stamp carries as palette entry 0.
inline constexpr PaletteEntry kKeyEntry{255, 0, 255, 0};

inline uint32_t Decoded(const PaletteEntry& e) {
  return static_cast<uint32_t>(e.opacity) << 24 | static_cast<uint32_t>(e.red) << 16 |
         static_cast<uint32_t>(e.green) << 8 | e.blue;
}

// A stamp-image entry. rowsTopDown holds width indices per row, top row first;
// the padding bytes of each stored row are set to padIndex.
struct StampImageSpec {
  int width = 0;
  int height = 0;
  std::vector<PaletteEntry> palette;
  std::vector<uint8_t> rowsTopDown;
  uint8_t padIndex = 0;
  std::array<uint16_t, 5> carried{7, 9, 4, 0, 0};  // x offset, y offset, words 8, 10, 14
  int declaredPaletteCount = -1;                   // -1: palette.size()
};

inline std::vector<uint8_t> StampImageBytes(const StampImageSpec& s) {
  const int stride = (s.width + 3) / 4 * 4;
  std::vector<uint8_t> out(16, 0);
  PutU16(out, 0, static_cast<uint16_t>(s.width));
  PutU16(out, 2, static_cast<uint16_t>(s.height));
  PutU16(out, 4, s.carried[0]);
  PutU16(out, 6, s.carried[1]);
  PutU16(out, 8, s.carried[2]);
  PutU16(out, 10, s.carried[3]);
  PutU16(out, 12,
         static_cast<uint16_t>(s.declaredPaletteCount < 0 ? static_cast<int>(s.palette.size())
                                                          : s.declaredPaletteCount));
  PutU16(out, 14, s.carried[4]);
  for (const PaletteEntry& e : s.palette) {
    out.insert(out.end(), {e.blue, e.green, e.red, 0, e.opacity, 0, 0, 0});
  }
  const size_t pixelsAt = out.size();
  out.resize(pixelsAt + static_cast<size_t>(stride) * static_cast<size_t>(s.height), s.padIndex);
  for (int r = 0; r < s.height; ++r) {
    const size_t from = static_cast<size_t>(r) * static_cast<size_t>(s.width);
    if (from >= s.rowsTopDown.size()) break;
    const size_t n = std::min(static_cast<size_t>(s.width), s.rowsTopDown.size() - from);
    std::copy_n(s.rowsTopDown.begin() + static_cast<std::ptrdiff_t>(from), n,
                out.begin() + static_cast<std::ptrdiff_t>(
                                  pixelsAt + static_cast<size_t>(r) * static_cast<size_t>(stride)));
  }
  return out;
}

// A width x height frame filled with one index, over a key-plus-one palette.
inline std::vector<uint8_t> SolidFrame(int width, int height,
                                       PaletteEntry colour = {10, 20, 30, 255}) {
  StampImageSpec s;
  s.width = width;
  s.height = height;
  s.palette = {kKeyEntry, colour};
  s.rowsTopDown.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 1);
  return StampImageBytes(s);
}

struct FrameRecord {
  int32_t frame = 0, word = 1, xOffset = 0, yOffset = 0;
};

inline std::vector<uint8_t> FrameTable(const std::vector<FrameRecord>& records) {
  std::vector<uint8_t> out;
  for (const FrameRecord& r : records) {
    AppendU32(out, static_cast<uint32_t>(r.frame));
    AppendU32(out, static_cast<uint32_t>(r.word));
    AppendU32(out, static_cast<uint32_t>(r.xOffset));
    AppendU32(out, static_cast<uint32_t>(r.yOffset));
  }
  return out;
}

// A stamp package as stored mixes carry them: a 16-record frame table, then
// one frame per entry (empty entries pad the package to 17 when given fewer).
inline PackBuilder StampPackage(const std::vector<std::vector<uint8_t>>& frames,
                                FrameRecord first = {}, bool padTo17 = true,
                                PackBuilder::Storage storage = PackBuilder::Storage::Smallest) {
  PackBuilder b;
  std::vector<FrameRecord> records(16);
  records[0] = first;
  for (size_t i = 1; i < records.size(); ++i) records[i].frame = static_cast<int32_t>(i);
  b.Add(FrameTable(records));
  for (const auto& f : frames) b.Add(f, storage);
  while (padTo17 && b.entryCount() < 17) b.AddEmpty();
  return b;
}

}  // namespace mixtest
