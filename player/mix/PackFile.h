// The pack file: a directory of numbered entries, each stored or zlib-compressed.
// Thread contract: a handle is used by one thread at a time (reads move the
// stream position); distinct handles are independent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Layout: a 4-byte entry count N, then N directory records of four
// little-endian 32-bit words (data offset, unpacked size, stored size,
// reserved), then the data. Stored size 0 means the content is stored as is;
// otherwise the data is a zlib stream of exactly stored size bytes.
inline constexpr uint64_t kPackHeaderSize = 4;
inline constexpr uint64_t kPackDirEntrySize = 16;
// The largest entry a reader takes: 1 GiB, room for a song of about 7 hours
// at 320 kbit/s (18 at 128 kbit/s); a bigger claim is a broken or hostile file
// and is refused before anything is allocated. Twice the limit still fits a
// signed 32-bit int, so sizes stay safe wherever they meet the design's ints.
// Below the limit, a claim must still fit the file and the inflate ratio.
inline constexpr uint64_t kPackMaxEntrySize = uint64_t{1} << 30;
// Deflate cannot expand by more than about 1032:1; an unpacked size beyond
// stored size * ratio + slack cannot be reached and is refused up front.
inline constexpr uint64_t kPackMaxInflateRatio = 1032;
inline constexpr uint64_t kPackInflateSlack = 1024;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using EntryBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

struct PackFile {
  FILE* stream = nullptr;
  int32_t entryCount = 0;
  // Total length of the stream, measured at open: every offset and size in the
  // directory is checked against it before anything is allocated.
  uint64_t streamSize = 0;
  // Backing bytes of a pack opened from memory; the stream reads from them.
  std::vector<uint8_t> memory;
  // Or the entry buffer it was handed (PackOpenOwned), read in place.
  EntryBuffer owned;
  // The path, or "(memory)", for error messages.
  std::string name;
};

// Opens the pack file at path for binary reading; null when it cannot be opened,
// is too short to hold its entry count, or its directory of N records does not
// fit in the file (N above 2^31 - 1 included). N = 0 opens; every read fails.
PackFile* PackOpen(const char* path);
// Same; on failure error (when given) says why.
PackFile* PackOpen(const char* path, std::string* error);

// Opens a pack file held in memory (a nested package). The bytes are copied, so
// the caller may release its buffer at once.
PackFile* PackOpenMemory(const void* data, size_t size);
PackFile* PackOpenMemory(const void* data, size_t size, std::string* error);

// Opens a pack file held in an entry buffer (a nested package as
// PackReadEntry returned it), which the handle takes over and reads in place:
// no second copy of a large package.
PackFile* PackOpenOwned(EntryBuffer bytes, size_t size, std::string* error = nullptr);

// Reads entry index into a new buffer from the C heap (release with free).
// On failure returns null and sets *size to 0 (size may be null): an index
// outside 0 .. N-1, an empty entry (unpacked size 0), data that lies past the
// end of the file, a size (unpacked or stored) above kPackMaxEntrySize, an
// unpacked size its stored bytes cannot inflate to, a zlib stream that is
// corrupt, does not end within the unpacked size or ends before filling it, a
// short read, or no memory. Nothing is allocated before the sizes pass.
void* PackReadEntry(PackFile* pack, int index, uint32_t* size);
// Same; on failure error (when given) says what was wrong with which entry.
void* PackReadEntry(PackFile* pack, int index, uint32_t* size, std::string* error);

// Reads at most maxSize bytes of entry index into a new buffer from the C heap:
// the whole entry when it is no larger, else its first maxSize bytes, reading
// and inflating no further than those need (so a huge entry costs only the
// part wanted). *size is the number of bytes returned. The directory record is
// checked as PackReadEntry checks it; of a compressed entry cut short only the
// part read is checked. A maxSize of 0 fails.
void* PackReadEntryPrefix(PackFile* pack, int index, uint32_t maxSize, uint32_t* size,
                          std::string* error = nullptr);

// Reads entry index as PackReadEntry does, but only when its unpacked size is
// at most maxSize: a larger one is refused from its directory record, before
// anything is allocated or inflated.
void* PackReadEntryAtMost(PackFile* pack, int index, uint32_t maxSize, uint32_t* size,
                          std::string* error = nullptr);

// Closes the stream and frees the handle: 0, or 1 when closing reported an
// error. A null handle is ignored (0).
int PackClose(PackFile* pack);

// Ownership helpers for C++ callers.
struct PackCloser {
  void operator()(PackFile* pack) const { PackClose(pack); }
};
using PackPtr = std::unique_ptr<PackFile, PackCloser>;
