/*
 * Applies fuzzer bytes as edits to a by-value copy of the entries, then packs the result, so a
 * base passed in stays intact for the next input.
 */
#include "tests/fuzz/support/PackEdits.h"

#include "tools/authoring/PackBuilder.h"

namespace fuzzpack {

Entries Edited(Entries entries, size_t count, size_t maxEntries, const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 3 <= size) {
    const size_t index = data[at] % (count + 1);
    size_t length = static_cast<size_t>(data[at + 1] | data[at + 2] << 8);
    at += 3;
    // A chunk running past the input keeps the bytes left, so at never exceeds size.
    if (length > size - at) length = size - at;
    if (index == count) {
      // Takes the clamped length, whose bytes are still skipped below: a length of 5 consumes 5
      // bytes.
      entries.resize(length % (maxEntries + 1));
    } else if (index < entries.size()) {
      entries[index].assign(data + at, data + at + length);
    }
    at += length;
  }
  return entries;
}

std::vector<uint8_t> Pack(const Entries& entries) {
  PackBuilder builder;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) {
      builder.AddEmpty();
    } else {
      builder.Add(entries[i],
                  i % 2 ? PackBuilder::Storage::Compressed : PackBuilder::Storage::Stored);
    }
  }
  return builder.Build();
}

}  // namespace fuzzpack
