// Fuzzes the pack reader: the input is a whole pack file, opened from memory
// (as nested packages are); every entry is read, whole and in part.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/mix/PackFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  PackPtr pack(PackOpenMemory(data, size, &error));
  if (!pack) return 0;
  // The open checked that the directory fits, so the count is bounded by the input.
  for (int i = 0; i < pack->entryCount; ++i) {
    uint32_t entrySize = 1;
    void* entry = PackReadEntry(pack.get(), i, &entrySize, &error);
    if (entry) {
      // Touch both ends: the whole claimed size must be ours.
      volatile uint8_t sink = static_cast<uint8_t*>(entry)[0];
      sink = static_cast<uint8_t*>(entry)[entrySize - 1];
      (void)sink;
      std::free(entry);
    } else if (entrySize != 0) {
      std::abort();  // a failed read must report size 0
    }
  }
  // Prefix reads: never more than asked, never more than the entry.
  for (int i = 0; i < pack->entryCount; ++i) {
    for (uint32_t limit : {1u, 17u, 4096u}) {
      uint32_t prefixSize = 1;
      void* prefix = PackReadEntryPrefix(pack.get(), i, limit, &prefixSize, &error);
      if (prefix) {
        if (prefixSize == 0 || prefixSize > limit) std::abort();
        volatile uint8_t sink = static_cast<uint8_t*>(prefix)[prefixSize - 1];
        (void)sink;
        std::free(prefix);
      } else if (prefixSize != 0) {
        std::abort();
      }
    }
  }
  // Out-of-range indices fail without touching the stream.
  uint32_t entrySize = 1;
  if (PackReadEntry(pack.get(), -1, &entrySize) || entrySize != 0) std::abort();
  if (PackReadEntry(pack.get(), pack->entryCount, &entrySize) || entrySize != 0) std::abort();
  return 0;
}
