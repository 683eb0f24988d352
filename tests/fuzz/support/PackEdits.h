// PackEdits: how the package-reading fuzz targets reach the entries deep
// inside a package at once: they edit a complete, valid package built in the
// target, chunk by chunk, and pack the result again.
// Thread contract: the fuzz target's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzpack {

using Entries = std::vector<std::vector<uint8_t>>;

// Applies the input's chunks in order: an entry number modulo `count` + 1,
// a 16-bit length, that many bytes as the entry's new content. Entry number
// `count` instead resizes the package to the length modulo `maxEntries` + 1
// (fewer entries, or more when `maxEntries` > `count`).
Entries Edited(Entries entries, size_t count, size_t maxEntries, const uint8_t* data, size_t size);
// The entries as one package: empty ones as empty entries, the others stored
// and compressed by turns.
std::vector<uint8_t> Pack(const Entries& entries);

}  // namespace fuzzpack
