// Writes the seed inputs of fuzz_PackReadEntry and fuzz_StampDecode into
// PackReadEntry/ and StampDecode/ beside this file. Not part of the build; run
//   g++ -std=c++20 -I../../.. MakeMixSeeds.cpp ../../../tools/authoring/PackBuilder.cpp -lz -o
//   /tmp/seeds && /tmp/seeds
// from this folder after changing the formats.
#include <filesystem>
#include <fstream>

#include "tests/mix/MixFixtures.h"

namespace {

// tests/fuzz/support/AllocationLimit.cpp refuses single claims above 1 MiB.
constexpr size_t kAboveAllocationLimit = (size_t{1} << 20) + 4096;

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
  // Seeds for the pack reader too: a stamp package is a pack file.
  Put("PackReadEntry", "stamp-package", stored.Build());
  return 0;
}
