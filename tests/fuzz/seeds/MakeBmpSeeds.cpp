// Writes the seed inputs of fuzz_BmpRead into BmpRead/ beside this file: one
// small file of each variant the reader takes. Not part of the build; run
//   g++ -std=c++20 -I../../.. MakeBmpSeeds.cpp ../../support/BmpVariants.cpp
//   ../../../platform/BmpFile.cpp ../../../platform/ByteCursor.cpp
//   ../../../platform/FileOps.cpp ../../../platform/Surface.cpp -o /tmp/bmpseeds && /tmp/bmpseeds
// from this folder after changing the formats.
#include <filesystem>
#include <fstream>

#include "platform/BmpFile.h"
#include "tests/support/BmpVariants.h"

namespace {

void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories("BmpRead");
  std::ofstream out("BmpRead/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
  Surface colours = Surface::Create(5, 3).take();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      colours.RowFromTop(y)[x] =
          static_cast<uint32_t>(0x3060A0 * (x + 1) + 0x0B0705 * y) & 0xFFFFFF;
  PalettedPicture indexed;
  indexed.width = 7;
  indexed.height = 3;
  indexed.palette = {0x000000, 0x00FF00, 0xFF0000, 0x0000FF, 0x808080};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      indexed.indices.push_back(static_cast<uint8_t>(x < 3 ? y : (x + y) % 5));
  Put("24-bit", WriteBmp24(colours));
  Put("8-bit", WriteBmp8(indexed.width, indexed.height, indexed.palette, indexed.indices));
  Put("rle8", BmpVariants::Rle(indexed, 8));
  Put("rle4", BmpVariants::Rle(indexed, 4));
  Put("rle8-delta", BmpVariants::RleFromData(4, 3, 8, {0, 0xFF0000, 0xFF00},
                                             {2, 1, 0, 2, 1, 1, 0, 3, 1, 2, 1, 0, 0, 1}));
  Put("16-bit-555", BmpVariants::Rgb16(colours));
  Put("16-bit-565", BmpVariants::BitFields(colours, 16, BmpVariants::k565));
  Put("32-bit-fields-v4",
      BmpVariants::BitFields(colours, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, true));
  Put("os2-8-bit", BmpVariants::Core(indexed, 8));
  Put("os2-24-bit", BmpVariants::Core24(colours));
  return 0;
}
