// Fuzzes the background picture loader: whatever the bytes, it either refuses
// them and stays empty or fills exactly width * height values.
// Every input is tried twice: as the whole file, and as width, height and
// pixel bytes behind a well-formed 1078-byte header, so the search reaches
// the size checks and the pixel loop without first having to grow past the
// colour table on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/BmpFile.h"
#include "player/skin/CBackgroundImage.h"

namespace {

constexpr size_t kSizeFieldsBytes = 8;  // width and height, as in the file
constexpr size_t kWidthField = 18;

void Load(const uint8_t* data, size_t size) {
  CBackgroundImage image;
  if (!image.LoadBmp(data, size)) {
    if (!image.empty() || image.width() != 0 || image.height() != 0) std::abort();
    return;
  }
  if (image.width() <= 0 || image.height() <= 0 || image.pixels() == nullptr) std::abort();
  // Every value is a colour-table entry: the top byte stays clear.
  const uint32_t* pixels = image.pixels();
  const size_t count = static_cast<size_t>(image.width()) * image.height();
  for (size_t i = 0; i < count; ++i) {
    if ((pixels[i] >> 24) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size);
  if (size < kSizeFieldsBytes) return 0;
  std::vector<uint8_t> file(kBmpPalettedPixelOffset, 0);
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(file.data() + kWidthField, data, kSizeFieldsBytes);
  for (size_t i = 54; i < kBmpPalettedPixelOffset; ++i) file[i] = static_cast<uint8_t>(i * 7);
  file.insert(file.end(), data + kSizeFieldsBytes, data + size);
  Load(file.data(), file.size());
  return 0;
}
