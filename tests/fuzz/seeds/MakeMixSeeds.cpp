// Writes the seed inputs of fuzz_PackReadEntry, fuzz_StampDecode and
// fuzz_MixpackDump into folders of those names beside this file. Not part of the build; run
//   g++ -std=c++20 -I../../.. MakeMixSeeds.cpp ../../../tools/authoring/PackBuilder.cpp -lz -o
//   /tmp/seeds && /tmp/seeds
// from this folder after changing the formats.
#include <filesystem>
#include <fstream>

#include "tests/support/MixFixtures.h"

namespace {

// tests/fuzz/support/AllocationLimit.cpp refuses single claims above 1 MiB.
constexpr size_t kAboveAllocationLimit = (size_t{1} << 20) + 4096;

// A mix with something in every kind of entry: a song that is none, cues up to
// the largest tick, a stamp, a stamp entry that is no pack file, a picture.
std::vector<uint8_t> DumpSeedMix(const std::vector<uint8_t>& stamp) {
  using namespace mixtest;
  PackBuilder b;
  b.Add({'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
  b.AddEmpty();
  const int32_t cues[][5] = {{0, 5, 0, 0, 0},         {1, 4, 1, 0, 0},   {100, 0, 0, 10, 20},
                             {200, 2, 3, 0, 0},       {300, 3, 1, 0, 0}, {400, -1, 0, 0, 0},
                             {2147483647, 1, 0, 0, 0}};
  std::vector<uint8_t> table;
  for (const auto& cue : cues)
    for (int32_t field : cue) AppendU32(table, static_cast<uint32_t>(field));
  b.Add(table);
  b.Add(stamp);
  while (b.entryCount() < 26) b.AddEmpty();
  b.Add({'n', 'o', ' ', 'p', 'a', 'c', 'k'}, PackBuilder::Storage::Stored);
  // An 8-bit BMP in the 1078-byte-header layout, 4 x 2.
  std::vector<uint8_t> picture(1078 + 8, 7);
  picture[0] = 'B';
  picture[1] = 'M';
  PutU32(picture, 18, 4);
  PutU32(picture, 22, 2);
  b.Add(picture);
  while (b.entryCount() < 33) b.AddEmpty();
  return b.Build();
}

void Put(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
  using namespace mixtest;
  {
    PackBuilder b;
    b.Add({'s', 't', 'o', 'r', 'e', 'd'}, PackBuilder::Storage::Stored);
    b.Add(std::vector<uint8_t>(200, 'z'), PackBuilder::Storage::Compressed);
    b.AddEmpty();
    b.Add(NoiseBytes(40), PackBuilder::Storage::Smallest);
    b.SetReserved(1, 0xFFFFFFFFu);
    b.SetGapBefore(3, 3);
    Put("PackReadEntry", "mixed", b.Build());
    Put("PackReadEntry", "empty", PackBuilder().Build());
  }
  {
    // A valid entry (a deflate stream of zeros) whose size is above the fuzz
    // targets' allocation limit, so the readers' out-of-memory branches run from
    // the first input on.
    const std::vector<uint8_t> zeros(kAboveAllocationLimit, 0);
    PackBuilder b;
    b.Add(zeros, PackBuilder::Storage::Compressed);
    Put("PackReadEntry", "above-allocation-limit", b.Build());
    Put("StampDecode", "above-allocation-limit",
        StampPackage({zeros}, {}, false, PackBuilder::Storage::Compressed).Build());
  }
  StampImageSpec s;
  s.width = 5;
  s.height = 3;
  s.palette = {kKeyEntry, {0, 0, 200, 200}, {10, 10, 10, 128}};
  s.rowsTopDown = {0, 1, 2, 1, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
  const std::vector<uint8_t> image = StampImageBytes(s);
  Put("StampDecode", "image", image);
  Put("StampDecode", "package",
      StampPackage({image, SolidFrame(3, 2), SolidFrame(2, 2)}, {1, 1, -2, 3}, false).Build());
  PackBuilder stored = StampPackage({image, SolidFrame(1, 1)}, {}, false);
  Put("StampDecode", "package-stored", [&] {
    PackBuilder b;
    std::vector<FrameRecord> records(2);
    b.Add(FrameTable(records), PackBuilder::Storage::Stored);
    b.Add(image, PackBuilder::Storage::Stored);
    b.Add(SolidFrame(1, 1), PackBuilder::Storage::Stored);
    return b.Build();
  }());
  Put("MixpackDump", "mix",
      DumpSeedMix(StampPackage({image, SolidFrame(3, 2)}, {1, 1, -2, 3}, false).Build()));
  // Seeds for the pack reader too: a stamp package is a pack file.
  Put("PackReadEntry", "stamp-package", stored.Build());
  return 0;
}
