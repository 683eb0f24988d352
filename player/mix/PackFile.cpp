/*
 * Opens pack files, from disk or from memory, and reads single entries out of them. The open
 * functions differ only in how they get a stdio stream; FinishOpen then checks the entry count
 * against the stream's size. The read functions share ReadEntryUpTo, which checks an entry's
 * directory record before it allocates anything and then copies or inflates the data into a buffer
 * the caller owns. Reads move the handle's one stream position, so a handle must not be read by
 * two threads at once.
 */
#include "player/mix/PackFile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/ByteCursor.h"
#include "platform/FileOps.h"

namespace {

constexpr char kMemoryName[] = "(memory)";
// How much of a compressed entry is read at a time when only its start is wanted.
constexpr size_t kInflatePiece = 64 * 1024;

// A null pack is allowed; the message then starts with the colon alone.
void SetError(std::string* error, const PackFile* pack, const std::string& what) {
  if (error) *error = (pack ? pack->name : std::string()) + ": " + what;
}

// Reads exactly n bytes at offset; false on a seek error or a short read.
bool ReadAt(PackFile* pack, uint64_t offset, void* out, size_t n) {
  // The cast to the signed off_t below would turn a larger offset negative.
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
  // The count is kept in a signed 32-bit field, hence the first test. The second makes sure that
  // every record of the directory lies inside the stream, though not yet the data the records
  // point to.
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

// Inflates the first `want` bytes of a stream of `stored` bytes at offset,
// reading it a piece at a time and no further than those bytes need.
bool InflatePrefix(PackFile* pack, uint64_t offset, uint64_t stored, uint8_t* out, size_t want,
                   const std::string& where, std::string* error) {
  // A stream of 100000 stored bytes is read as pieces of 65536 and 34464 bytes; one shorter than a
  // piece gets a buffer of its own size.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(stored, kInflatePiece)));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    SetError(error, pack, where + ": cannot start inflating");
    return false;
  }
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(want);
  uint64_t consumed = 0;
  int result = Z_OK;
  // Runs until the output is full, the stream ends or zlib reports an error. New input is read
  // only when the last piece is used up, so once the wanted bytes are out the rest of the entry
  // stays unread.
  while (zs.avail_out > 0 && result == Z_OK) {
    if (zs.avail_in == 0) {
      // All input has been fed and the output is still not full. The count of produced bytes below
      // turns this into an error.
      if (consumed == stored) break;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), stored - consumed));
      if (!ReadAt(pack, offset + consumed, piece.data(), n)) {
        inflateEnd(&zs);
        SetError(error, pack, where + ": short read");
        return false;
      }
      consumed += n;
      zs.next_in = piece.data();
      zs.avail_in = static_cast<uInt>(n);
    }
    result = inflate(&zs, Z_NO_FLUSH);
  }
  const uLong produced = zs.total_out;
  inflateEnd(&zs);
  // Z_BUF_ERROR only means that zlib could make no progress, not that the data is damaged, so it
  // is left to the length check that follows.
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
    SetError(error, pack, where + ": corrupt zlib stream");
    return false;
  }
  if (produced != want) {
    SetError(error, pack,
             where + ": stream ends after " + std::to_string(produced) + " of " +
                 std::to_string(want) + " bytes");
    return false;
  }
  return true;
}

// Inflates the whole entry in one step: the stream must end exactly when the
// entry is full.
bool InflateWhole(PackFile* pack, uint64_t offset, uint64_t stored, uint8_t* out, uint64_t unpacked,
                  const std::string& where, std::string* error) {
  // Stored is not 0 here: the caller copies entries with a stored size of 0 without inflating
  // them.
  EntryBuffer in(static_cast<uint8_t*>(std::malloc(stored)));
  if (!in) {
    SetError(error, pack, where + ": out of memory");
    return false;
  }
  if (!ReadAt(pack, offset, in.get(), stored)) {
    SetError(error, pack, where + ": short read");
    return false;
  }
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    SetError(error, pack, where + ": cannot start inflating");
    return false;
  }
  zs.next_in = in.get();
  // Both sizes come from 32-bit directory words, so narrowing them to uInt loses nothing.
  zs.avail_in = static_cast<uInt>(stored);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(unpacked);
  // With Z_FINISH one call has to do everything: Z_STREAM_END comes back only if all output fitted
  // and the stream's closing checksum was read and matched.
  const int result = inflate(&zs, Z_FINISH);
  const uLong produced = zs.total_out;
  inflateEnd(&zs);
  // Z_BUF_ERROR covers two cases: the input ran out before the stream ended, or the output filled
  // up while more was to come.
  if (result != Z_STREAM_END) {
    SetError(error, pack,
             where + (result == Z_BUF_ERROR ? ": stream does not end within its sizes"
                                            : ": corrupt zlib stream"));
    return false;
  }
  // A stream that ends early would leave the tail unwritten: the sizes lie.
  if (produced != unpacked) {
    SetError(error, pack,
             where + ": stream ends after " + std::to_string(produced) + " of " +
                 std::to_string(unpacked) + " bytes");
    return false;
  }
  return true;
}

// Reads entry index, or only its first `limit` bytes when it is larger; an
// entry larger than `refuseAbove` is refused whole.
void* ReadEntryUpTo(PackFile* pack, int index, uint64_t limit, uint32_t* size, std::string* error,
                    uint64_t refuseAbove = UINT64_MAX) {
  // Cleared first, so that each failure below leaves the caller a size of 0.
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
  // The reads advance through the record, so the order of these three lines is the order of the
  // words on disk. Holding them in 64 bits keeps the sums and the product below from wrapping at
  // 32 bits.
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
  // Unlike limit, which shortens the result, refuseAbove fails the read, so a caller that needs a
  // whole entry never gets a part of one.
  if (unpacked > refuseAbove) {
    SetError(error, pack,
             where + ": unpacked size " + std::to_string(unpacked) + " above the " +
                 std::to_string(refuseAbove) + " bytes this entry may hold");
    return nullptr;
  }
  if (stored > kPackMaxEntrySize) {
    SetError(error, pack, where + ": stored size " + std::to_string(stored) + " above the limit");
    return nullptr;
  }
  // A stored size of 0 marks an entry kept uncompressed, which takes up its unpacked size. At
  // offset 100 with 50 unpacked bytes, the stream must then be at least 150 bytes long.
  const uint64_t span = stored == 0 ? unpacked : stored;
  if (dataOffset + span > pack->streamSize) {
    SetError(error, pack,
             where + ": data at " + std::to_string(dataOffset) + " (" + std::to_string(span) +
                 " bytes) lies past the end of the file (" + std::to_string(pack->streamSize) +
                 " bytes)");
    return nullptr;
  }
  // Stops a small entry from claiming a huge unpacked size before memory is allocated for it.
  // Uncompressed entries need no such test, as their bytes were just shown to fit in the stream.
  if (stored != 0 && unpacked > stored * kPackMaxInflateRatio + kPackInflateSlack) {
    SetError(error, pack,
             where + ": " + std::to_string(stored) + " stored bytes cannot inflate to " +
                 std::to_string(unpacked));
    return nullptr;
  }

  // For 1000 unpacked bytes a limit of 64 gives 64 and the prefix path; a limit of 1000 or more
  // gives 1000 and the whole path, which also checks how the stream ends.
  const uint64_t want = std::min(unpacked, limit);
  EntryBuffer out(static_cast<uint8_t*>(std::malloc(want)));
  if (!out) {
    SetError(error, pack, where + ": out of memory");
    return nullptr;
  }
  if (stored == 0) {
    if (!ReadAt(pack, dataOffset, out.get(), want)) {
      SetError(error, pack, where + ": short read");
      return nullptr;
    }
  } else if (want < unpacked) {
    if (!InflatePrefix(pack, dataOffset, stored, out.get(), want, where, error)) return nullptr;
  } else if (!InflateWhole(pack, dataOffset, stored, out.get(), unpacked, where, error)) {
    return nullptr;
  }

  if (size) *size = static_cast<uint32_t>(want);
  return out.release();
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
  Result<FileOps::OpenFile> opened = FileOps::OpenRegularFile(path);
  if (!opened) {
    if (error) *error = std::string(path) + ": " + opened.error();
    return nullptr;
  }
  const uint64_t length = opened->size;
  // From here the stream has no owner that closes it by itself, so the failure branch below does
  // so by hand; after that the pack holds it.
  FILE* stream = opened->file.release();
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

namespace {

// A pack over bytes in memory, before its stream: null (and said) when the
// bytes cannot hold an entry count or the pack cannot be made.
std::unique_ptr<PackFile, PackCloser> NewMemoryPack(bool haveBytes, size_t size,
                                                    std::string* error) {
  if (!haveBytes || size < kPackHeaderSize) {
    if (error) *error = std::string(kMemoryName) + ": too short for an entry count";
    return nullptr;
  }
  std::unique_ptr<PackFile, PackCloser> pack(new (std::nothrow) PackFile);
  if (!pack) {
    if (error) *error = std::string(kMemoryName) + ": out of memory";
    return nullptr;
  }
  pack->name = kMemoryName;
  return pack;
}

// Reads the pack's entries from `bytes`, which it keeps alive.
PackFile* OpenMemoryStream(std::unique_ptr<PackFile, PackCloser> pack, void* bytes, size_t size,
                           std::string* error) {
  // The stream reads straight from these bytes without copying them, so they must stay in place
  // until it is closed. Both callers therefore store them in the pack first.
  pack->stream = fmemopen(bytes, size, "rb");
  if (!pack->stream) {
    SetError(error, pack.get(), std::string("cannot open a stream: ") + std::strerror(errno));
    return nullptr;
  }
  pack->streamSize = size;
  // Ownership passes on here: if the directory check fails, FinishOpen disposes of the pack and
  // its stream.
  return FinishOpen(pack.release(), error);
}

}  // namespace

PackFile* PackOpenMemory(const void* data, size_t size, std::string* error) {
  std::unique_ptr<PackFile, PackCloser> pack = NewMemoryPack(data != nullptr, size, error);
  if (!pack) return nullptr;
  try {
    // The pack works on its own copy, so the caller may free or change data once this returns.
    pack->memory.assign(static_cast<const uint8_t*>(data),
                        static_cast<const uint8_t*>(data) + size);
  } catch (const std::bad_alloc&) {
    SetError(error, pack.get(), "out of memory");
    return nullptr;
  }
  // Taken before the call because arguments are evaluated in no fixed order: the move could empty
  // pack before it was asked for its memory. The address stays good, since only the pointer to the
  // pack moves.
  uint8_t* bytes = pack->memory.data();
  return OpenMemoryStream(std::move(pack), bytes, size, error);
}

PackFile* PackOpenOwned(EntryBuffer bytes, size_t size, std::string* error) {
  std::unique_ptr<PackFile, PackCloser> pack = NewMemoryPack(bytes != nullptr, size, error);
  if (!pack) return nullptr;
  // Takes over the buffer without a copy. It is gone for the caller even on failure, because bytes
  // was passed by value.
  pack->owned = std::move(bytes);
  void* owned = pack->owned.get();
  return OpenMemoryStream(std::move(pack), owned, size, error);
}

void* PackReadEntryAtMost(PackFile* pack, int index, uint32_t maxSize, uint32_t* size,
                          std::string* error) {
  // The size goes in as refuseAbove, not as limit: a larger entry is an error here, while
  // PackReadEntryPrefix cuts it short.
  return ReadEntryUpTo(pack, index, UINT64_MAX, size, error, maxSize);
}

void* PackReadEntry(PackFile* pack, int index, uint32_t* size) {
  return PackReadEntry(pack, index, size, nullptr);
}

void* PackReadEntry(PackFile* pack, int index, uint32_t* size, std::string* error) {
  return ReadEntryUpTo(pack, index, UINT64_MAX, size, error);
}

void* PackReadEntryPrefix(PackFile* pack, int index, uint32_t maxSize, uint32_t* size,
                          std::string* error) {
  // Without this test the read would ask malloc for 0 bytes, which may return null and be reported
  // as out of memory.
  if (maxSize == 0) {
    if (size) *size = 0;
    SetError(error, pack, "entry " + std::to_string(index) + ": nothing asked for");
    return nullptr;
  }
  return ReadEntryUpTo(pack, index, maxSize, size, error);
}

// Returns 0 on success or for null, and 1 when closing the stream failed; the pack is deleted
// either way. The stream is closed before the delete because a memory stream still refers to bytes
// the pack owns.
int PackClose(PackFile* pack) {
  if (!pack) return 0;
  int result = 0;
  if (pack->stream && std::fclose(pack->stream) != 0) result = 1;
  delete pack;
  return result;
}
