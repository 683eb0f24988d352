/*
 * Collects entries in memory and lays them out as one file: a header starting with the entry
 * count, a fixed-size directory record per entry, then each entry's data with its filler in front.
 * Compression happens while an entry is added and both forms are kept, so building only copies
 * bytes and works out offsets, and can be repeated on the same builder. Gaps and reserved words
 * are set through the index returned on adding, and count from the next build on.
 */
#include "tools/authoring/PackBuilder.h"

#include <zlib.h>

#include <cassert>
#include <limits>
#include <stdexcept>

#include "player/mix/PackFile.h"

namespace {

// Filler between entries: not zero, so a reader that ignores an offset and
// assumes back-to-back data reads garbage and the tests notice.
constexpr uint8_t kGapFiller = 0xA5;

void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t CheckedU32(uint64_t v, const char* what) {
  if (v > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error(std::string("pack file: ") + what + " does not fit in 32 bits");
  }
  return static_cast<uint32_t>(v);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& content) {
  // bound goes in as the buffer's capacity and comes back as the length written, which the final
  // resize trims to.
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  std::vector<uint8_t> out(bound);
  const int rc = compress2(out.data(), &bound, content.data(), static_cast<uLong>(content.size()),
                           Z_BEST_COMPRESSION);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw std::runtime_error("pack file: zlib compression failed");
  out.resize(bound);
  return out;
}

}  // namespace

int PackBuilder::Add(std::vector<uint8_t> content, Storage storage) {
  CheckedU32(content.size(), "entry size");
  // Tested before compressing, because even an empty zlib stream has bytes, and this entry must
  // occupy none.
  if (content.empty()) return AddEmpty();
  Entry entry;
  if (storage != Storage::Stored) {
    std::vector<uint8_t> packed = Deflate(content);
    // On a tie Smallest keeps the plain bytes: 100 bytes that deflate to 100 stay uncompressed.
    if (storage == Storage::Compressed || packed.size() < content.size()) {
      entry.stored = std::move(packed);
      entry.compressed = true;
    }
  }
  if (!entry.compressed) entry.stored = content;
  entry.content = std::move(content);
  entries_.push_back(std::move(entry));
  return entryCount() - 1;
}

int PackBuilder::AddEmpty() {
  entries_.emplace_back();
  return entryCount() - 1;
}

void PackBuilder::SetReserved(int index, uint32_t value) {
  assert(index >= 0 && index < entryCount());
  if (index < 0 || index >= entryCount()) return;
  entries_[static_cast<size_t>(index)].reserved = value;
}

void PackBuilder::SetGapBefore(int index, uint32_t bytes) {
  assert(index >= 0 && index < entryCount());
  if (index < 0 || index >= entryCount()) return;
  entries_[static_cast<size_t>(index)].gapBefore = bytes;
}

std::vector<uint8_t> PackBuilder::Build() const {
  const uint64_t directory = kPackHeaderSize + kPackDirEntrySize * entries_.size();
  uint64_t total = directory;
  for (const Entry& e : entries_) total += uint64_t{e.gapBefore} + e.stored.size();
  // Offsets and stored sizes cannot exceed this total, so the one check covers their narrowing
  // casts below; content sizes were checked on adding.
  CheckedU32(total, "file size");

  std::vector<uint8_t> out(static_cast<size_t>(directory));
  out.reserve(static_cast<size_t>(total));
  StoreU32(out.data(), CheckedU32(entries_.size(), "entry count"));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    out.insert(out.end(), e.gapBefore, kGapFiller);
    // Taken after the filler is in, so that out.size() is the data's own offset, and fetched anew
    // each round rather than held across an insert.
    uint8_t* record = out.data() + kPackHeaderSize + kPackDirEntrySize * i;
    StoreU32(record, static_cast<uint32_t>(out.size()));
    StoreU32(record + 4, static_cast<uint32_t>(e.content.size()));
    StoreU32(record + 8, e.compressed ? static_cast<uint32_t>(e.stored.size()) : 0);
    StoreU32(record + 12, e.reserved);
    out.insert(out.end(), e.stored.begin(), e.stored.end());
  }
  return out;
}

Status PackBuilder::WriteFile(const std::string& path, AtomicFile::Durability durability) const {
  std::vector<uint8_t> bytes;
  try {
    bytes = Build();
  } catch (const std::exception& e) {
    return Fail(path + ": " + e.what());
  }
  return AtomicFile::WriteWhole(path, bytes, {durability});
}
