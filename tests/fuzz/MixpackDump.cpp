// Fuzzes what `mixpack dump` prints: the input is a package held in memory,
// dumped as a mix (every entry, every cue's time, the stamps and pictures) and
// as a skin and a stamp package. Whatever the bytes, each says something, and
// nothing overruns or overflows on the way.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/mix/PackFile.h"
#include "tools/mixpack/PackDump.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  PackPtr pack(PackOpenMemory(data, size, &error));
  if (!pack) return 0;
  std::ostringstream mix;
  PackDump::Mix(pack.get(), mix);
  for (const char* section : {"song: ", "\nskin: ", "\ncues: ", "\nstamps:\n", "\npictures:\n"})
    Check(mix.str().find(section) != std::string::npos);

  const std::vector<uint8_t> bytes(data, data + size);
  Result<std::string> skin = PackDump::Skin(bytes, "fuzz.kvs");
  Check(skin ? !skin->empty() : !skin.error().empty());
  std::ostringstream stamp;
  PackDump::Stamp(bytes, stamp);
  Check(!stamp.str().empty());
  return 0;
}
