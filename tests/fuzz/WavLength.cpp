// Fuzzes the WAV length reader the media controls use on the converted song:
// any bytes, with any file size beside them, give a length or none, and a
// length never exceeds what the bytes after the header could hold.
#include "player/mix/WavLength.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const uint64_t fileSize : {uint64_t{size}, uint64_t{size} / 2, uint64_t{1} << 40}) {
    const auto length = WavLength::FromHeader(data, size, fileSize);
    // At least one byte a second: no length above the file's size in seconds.
    if (length && (*length < 0 || static_cast<uint64_t>(*length) > fileSize * 1000000))
      std::abort();
  }
  return 0;
}
