// Fuzzes the skin model's load: the input becomes a skin package in a private
// skins folder and Load runs on it. Whatever the bytes, the load ends with a
// result; a successful one leaves a visualization area the visualizations can
// divide by and allocate.
//
// Two shapes of input, chosen by the first byte: even, the rest is the package
// file itself; odd, the rest edits a complete, valid package built here, chunk
// by chunk (entry number, a 16-bit length, that many bytes as the entry's new
// content), so the fuzzer reaches the entries deep inside a package at once.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/BmpFile.h"
#include "player/skin/CSkin.h"
#include "tests/fuzz/support/PackEdits.h"
#include "tests/fuzz/support/ProcessFolder.h"
#include "tools/authoring/StampImageWriter.h"

namespace {

constexpr char kSkinName[] = "Fuzz";

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Ints(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return out;
}

std::vector<std::vector<uint8_t>> BaseEntries() {
  std::vector<std::vector<uint8_t>> entries(CSkin::kPackageEntryCount, std::vector<uint8_t>{1});
  Surface picture = Surface::Create(8, 6, RowOrder::TopDown, 0x0000FE00).take();
  entries[CSkin::kEntrySkinPicture] = WriteBmp24(picture);
  Surface mask = Surface::Create(4, 3, RowOrder::TopDown, 0x0000FF00).take();
  entries[CSkin::kEntryVisMask] = WriteBmp24(mask);
  for (int i = 0; i < kSkinButtonCount * CSkin::kButtonPicturesEach; ++i) {
    PalettedPicture button;
    button.width = 1 + i % 5;
    button.height = 1 + i % 3;
    button.palette = {0x00102030, 0x00405060};
    button.indices.assign(static_cast<size_t>(button.width * button.height), 1);
    entries[static_cast<size_t>(CSkin::kEntryFirstButtonPicture + i)] =
        StampImageWriter::Encode(button);
  }
  for (int k = 0; k < kSkinButtonCount; ++k) {
    entries[static_cast<size_t>(CSkin::kEntryFirstButtonRect + k)] = Ints({k, 0, k + 2, 2});
  }
  entries[CSkin::kEntryVisRect] = Ints({1, 1, 5, 4});
  for (int e = CSkin::kEntryVolSliderRect; e < CSkin::kPackageEntryCount; ++e) {
    entries[static_cast<size_t>(e)] = Ints({-1, -2, -3, -4, 300, 6, 7, 0});
  }
  return entries;
}

std::vector<uint8_t> EditedPackage(const uint8_t* data, size_t size) {
  static const fuzzpack::Entries base = BaseEntries();
  // Entry number kPackageEntryCount cuts the package short.
  return fuzzpack::Pack(
      fuzzpack::Edited(base, CSkin::kPackageEntryCount, CSkin::kPackageEntryCount, data, size));
}

const std::string& SkinsDir() {
  return fuzzpack::ProcessFolder("skins");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> package =
      data[0] % 2 ? EditedPackage(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  const std::string path = SkinsDir() + "/" + kSkinName + CSkin::kPackageExtension;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(package.data(), 1, package.size(), file) == package.size());
  Check(std::fclose(file) == 0);

  CSkin skin;
  skin.skinsDir = SkinsDir();
  skin.Select(kSkinName);
  Check(skin.GetPackagePath() == path);
  if (skin.Load()) {
    Check(skin.visWidth >= 1 && skin.visWidth <= CSkin::kMaxVisSide);
    Check(skin.visHeight >= 1 && skin.visHeight <= CSkin::kMaxVisSide);
    const Rect vis = skin.visRect.load();
    Check(vis.Width() == skin.visWidth && vis.Height() == skin.visHeight);
    if (const auto mask = skin.visMask.load()) {
      Check(mask->pixelCount() == static_cast<size_t>(mask->width()) * mask->height());
    }
  }
  Check(skin.pack == nullptr);
  return 0;
}
