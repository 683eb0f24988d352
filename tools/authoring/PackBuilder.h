// PackBuilder: writes pack files (the container every mix, skin and stamp
// package uses). Used by the authoring tool and by the tests' fixtures.
// Thread contract: a plain value; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Result.h"

class PackBuilder {
 public:
  enum class Storage {
    Stored,      // content kept as it is (stored size 0)
    Compressed,  // content as a zlib stream
    Smallest,    // compressed only when that is smaller
  };

  // Appends an entry and returns its index. Compression is zlib's best level.
  // No content makes an empty entry (as AddEmpty). Content or a file that
  // cannot be described in 32 bits throws std::length_error (here or in Build).
  int Add(std::vector<uint8_t> content, Storage storage = Storage::Smallest);
  // Appends an entry with no content (unpacked size 0); readers skip it.
  int AddEmpty();

  // The directory word that readers ignore; 0 unless set.
  void SetReserved(int index, uint32_t value);
  // Bytes of filler (0xA5, not zeros) written before the entry's data, so
  // offsets are not back to back.
  void SetGapBefore(int index, uint32_t bytes);

  int entryCount() const { return static_cast<int>(entries_.size()); }

  std::vector<uint8_t> Build() const;
  // Writes the file whole or not at all (an AtomicFile; fixtures that are
  // made again need not wait for the disk).
  Status WriteFile(const std::string& path,
                   AtomicFile::Durability durability = AtomicFile::Durability::kSynced) const;

 private:
  struct Entry {
    std::vector<uint8_t> content;
    std::vector<uint8_t> stored;  // what goes into the file
    bool compressed = false;
    uint32_t reserved = 0;
    uint32_t gapBefore = 0;
  };
  std::vector<Entry> entries_;
};
