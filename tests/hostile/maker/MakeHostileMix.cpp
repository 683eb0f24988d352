// make_hostile_mix: writes a frame-bomb mix (tests/support/HostileMix.h) for
// the benchmarks and the real-window check.
//   make_hostile_mix OUT.kvm BYTES [GOOD.kvm]
// BYTES is the size to aim at; the song, skin, cues and pictures come from
// GOOD.kvm when given, so the bomb also plays.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "player/mix/PackFile.h"
#include "tests/support/HostileMix.h"

namespace {

std::vector<std::vector<uint8_t>> EntriesOf(const std::string& path) {
  std::vector<std::vector<uint8_t>> entries;
  PackPtr pack(PackOpen(path.c_str()));
  for (int i = 0; pack && i < pack->entryCount; ++i) {
    uint32_t size = 0;
    EntryBuffer data(static_cast<uint8_t*>(PackReadEntry(pack.get(), i, &size)));
    entries.emplace_back(data.get(), data.get() + (data ? size : 0));
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_hostile_mix OUT.kvm BYTES [GOOD.kvm]\n");
    return 2;
  }
  const uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  const auto base = argc > 3 ? EntriesOf(argv[3]) : std::vector<std::vector<uint8_t>>{};
  const std::vector<uint8_t> mix = hostile::FrameBombMix(hostile::FramesForMixOf(bytes), base);
  std::string why;
  if (!ReportTo(&why,
                AtomicFile::WriteWhole(argv[1], mix, {AtomicFile::Durability::kRenameOnly}))) {
    std::fprintf(stderr, "make_hostile_mix: %s\n", why.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes, %u frames in each of 24 stamp packages\n", argv[1], mix.size(),
              hostile::FramesForMixOf(bytes));
  return 0;
}
