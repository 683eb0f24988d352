// The pack file: a directory of numbered entries, each stored or zlib-compressed.
// Thread contract: a handle is used by one thread at a time (reads move the
// stream position); distinct handles are independent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

struct PackFile {
  FILE* stream = nullptr;
  int32_t entryCount = 0;
  // Total length of the stream, measured at open: every offset and size in the
  // directory is checked against it before anything is allocated.
  uint64_t streamSize = 0;
  // Backing bytes of a pack opened from memory; the stream reads from them.
  std::vector<uint8_t> memory;
};

// Opens the pack file at path for binary reading; null when it cannot be opened
// or is too short to hold its entry count.
PackFile* PackOpen(const char* path);

// Opens a pack file held in memory (a nested package). The bytes are copied, so
// the caller may release its buffer at once.
PackFile* PackOpenMemory(const void* data, size_t size);

// Reads entry index into a new buffer from the C heap (release with free).
// On failure returns null and sets *size to 0.
void* PackReadEntry(PackFile* pack, int index, uint32_t* size);

// Closes the stream and frees the handle: 0, or 1 when closing reported an error.
int PackClose(PackFile* pack);

// Ownership helpers for C++ callers.
struct PackCloser {
  void operator()(PackFile* pack) const { PackClose(pack); }
};
using PackPtr = std::unique_ptr<PackFile, PackCloser>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using EntryBuffer = std::unique_ptr<uint8_t, FreeDeleter>;
