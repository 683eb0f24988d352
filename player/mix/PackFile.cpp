#include "player/mix/PackFile.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

constexpr char kMemoryName[] = "(memory)";

void SetError(std::string* error, const PackFile* pack, const std::string& what) {
  if (error) *error = (pack ? pack->name : std::string()) + ": " + what;
}

// Reads exactly n bytes at offset; false on a seek error or a short read.
bool ReadAt(PackFile* pack, uint64_t offset, void* out, size_t n) {
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return false;
  if (fseeko(pack->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, pack->stream) == n;
}

// Reads the entry count and checks that the directory fits; takes ownership
// of pack (deleting it on failure).
PackFile* FinishOpen(PackFile* pack, std::string* error) {
  std::unique_ptr<PackFile, PackCloser> guard(pack);
  uint8_t word[kPackHeaderSize];
  if (pack->streamSize < kPackHeaderSize || !ReadAt(pack, 0, word, sizeof word)) {
    SetError(error, pack, "too short for an entry count");
    return nullptr;
  }
  const uint32_t count = ByteCursor(word, sizeof word).U32At(0);
  if (count > static_cast<uint32_t>(INT32_MAX) ||
      kPackHeaderSize + kPackDirEntrySize * count > pack->streamSize) {
    SetError(error, pack,
             "directory of " + std::to_string(count) + " entries does not fit in " +
                 std::to_string(pack->streamSize) + " bytes");
    return nullptr;
  }
  pack->entryCount = static_cast<int32_t>(count);
  return guard.release();
}

}  // namespace

PackFile* PackOpen(const char* path) {
  return PackOpen(path, nullptr);
}

PackFile* PackOpen(const char* path, std::string* error) {
  if (!path) {
    if (error) *error = "no path";
    return nullptr;
  }
  // A FIFO or device named as a pack must not hang the open.
  std::string why;
  uint64_t length = 0;
  FILE* stream = FileOps::OpenRegularFile(path, &why, &length);
  if (!stream) {
    if (error) *error = std::string(path) + ": " + why;
    return nullptr;
  }
  auto* pack = new (std::nothrow) PackFile;
  if (!pack) {
    std::fclose(stream);
    if (error) *error = std::string(path) + ": out of memory";
    return nullptr;
  }
  pack->stream = stream;
  pack->streamSize = length;
  pack->name = path;
  return FinishOpen(pack, error);
}

PackFile* PackOpenMemory(const void* data, size_t size) {
  return PackOpenMemory(data, size, nullptr);
}

PackFile* PackOpenMemory(const void* data, size_t size, std::string* error) {
  if (!data || size < kPackHeaderSize) {
    if (error) *error = std::string(kMemoryName) + ": too short for an entry count";
    return nullptr;
  }
  std::unique_ptr<PackFile, PackCloser> pack(new (std::nothrow) PackFile);
  if (!pack) {
    if (error) *error = std::string(kMemoryName) + ": out of memory";
    return nullptr;
  }
  pack->name = kMemoryName;
  try {
    pack->memory.assign(static_cast<const uint8_t*>(data),
                        static_cast<const uint8_t*>(data) + size);
  } catch (const std::bad_alloc&) {
    SetError(error, pack.get(), "out of memory");
    return nullptr;
  }
  pack->stream = fmemopen(pack->memory.data(), pack->memory.size(), "rb");
  if (!pack->stream) {
    SetError(error, pack.get(), std::string("cannot open a stream: ") + std::strerror(errno));
    return nullptr;
  }
  pack->streamSize = size;
  return FinishOpen(pack.release(), error);
}

void* PackReadEntry(PackFile* pack, int index, uint32_t* size) {
  return PackReadEntry(pack, index, size, nullptr);
}

void* PackReadEntry(PackFile* pack, int index, uint32_t* size, std::string* error) {
  if (size) *size = 0;
  if (!pack || !pack->stream) {
    if (error) *error = "no pack file";
    return nullptr;
  }
  const std::string where = "entry " + std::to_string(index);
  if (index < 0 || index >= pack->entryCount) {
    SetError(error, pack,
             where + ": no such entry (" + std::to_string(pack->entryCount) + " entries)");
    return nullptr;
  }

  // The directory is read again on every call: the record is the only truth
  // and a handle holds no copy of it.
  uint8_t record[kPackDirEntrySize];
  const uint64_t slot = kPackHeaderSize + kPackDirEntrySize * static_cast<uint64_t>(index);
  if (slot + kPackDirEntrySize > pack->streamSize || !ReadAt(pack, slot, record, sizeof record)) {
    SetError(error, pack, where + ": directory record cut off");
    return nullptr;
  }
  ByteCursor fields(record, sizeof record);
  const uint64_t dataOffset = fields.U32();
  const uint64_t unpacked = fields.U32();
  const uint64_t stored = fields.U32();
  // The fourth word is reserved and not read.

  if (unpacked == 0) {
    SetError(error, pack, where + ": empty");
    return nullptr;
  }
  if (unpacked > kPackMaxEntrySize) {
    SetError(error, pack,
             where + ": unpacked size " + std::to_string(unpacked) + " above the limit");
    return nullptr;
  }
  if (stored > kPackMaxEntrySize) {
    SetError(error, pack, where + ": stored size " + std::to_string(stored) + " above the limit");
    return nullptr;
  }
  const uint64_t span = stored == 0 ? unpacked : stored;
  if (dataOffset + span > pack->streamSize) {
    SetError(error, pack,
             where + ": data at " + std::to_string(dataOffset) + " (" + std::to_string(span) +
                 " bytes) lies past the end of the file (" + std::to_string(pack->streamSize) +
                 " bytes)");
    return nullptr;
  }
  if (stored != 0 && unpacked > stored * kPackMaxInflateRatio + kPackInflateSlack) {
    SetError(error, pack,
             where + ": " + std::to_string(stored) + " stored bytes cannot inflate to " +
                 std::to_string(unpacked));
    return nullptr;
  }

  EntryBuffer out(static_cast<uint8_t*>(std::malloc(unpacked)));
  if (!out) {
    SetError(error, pack, where + ": out of memory");
    return nullptr;
  }

  if (stored == 0) {
    if (!ReadAt(pack, dataOffset, out.get(), unpacked)) {
      SetError(error, pack, where + ": short read");
      return nullptr;
    }
  } else {
    EntryBuffer in(static_cast<uint8_t*>(std::malloc(stored)));
    if (!in) {
      SetError(error, pack, where + ": out of memory");
      return nullptr;
    }
    if (!ReadAt(pack, dataOffset, in.get(), stored)) {
      SetError(error, pack, where + ": short read");
      return nullptr;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
      SetError(error, pack, where + ": cannot start inflating");
      return nullptr;
    }
    zs.next_in = in.get();
    zs.avail_in = static_cast<uInt>(stored);
    zs.next_out = out.get();
    zs.avail_out = static_cast<uInt>(unpacked);
    const int result = inflate(&zs, Z_FINISH);
    const uLong produced = zs.total_out;
    inflateEnd(&zs);
    if (result != Z_STREAM_END) {
      SetError(error, pack,
               where + (result == Z_BUF_ERROR ? ": stream does not end within its sizes"
                                              : ": corrupt zlib stream"));
      return nullptr;
    }
    // A stream that ends early would leave the tail unwritten: the sizes lie.
    if (produced != unpacked) {
      SetError(error, pack,
               where + ": stream ends after " + std::to_string(produced) + " of " +
                   std::to_string(unpacked) + " bytes");
      return nullptr;
    }
  }

  if (size) *size = static_cast<uint32_t>(unpacked);
  return out.release();
}

int PackClose(PackFile* pack) {
  if (!pack) return 0;
  int result = 0;
  if (pack->stream && std::fclose(pack->stream) != 0) result = 1;
  delete pack;
  return result;
}
