// RiffWriter: a small buffered RIFF chunk writer (create chunk, write, ascend).
// Thread contract: used by one thread at a time; it observes a file descriptor it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes strictly forward through its own buffer, so memory stays flat however
// much is written; a chunk's size is fixed up in place when the chunk is
// ascended out of, either inside the buffer or with a positioned write.
class RiffWriter {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr size_t kIdSize = 4;
  static constexpr size_t kChunkHeaderSize = 8;          // id + 32-bit size
  static constexpr uint64_t kMaxChunkSize = UINT32_MAX;  // the size field's range

  // fd: open for writing, positioned at the start of an empty file. maxChunkSize
  // is lowered only by tests, which cannot afford 4 GiB files.
  explicit RiffWriter(int fd, uint64_t maxChunkSize = kMaxChunkSize);

  // A "RIFF" chunk of the given form type ("WAVE").
  bool CreateRiff(const char (&form)[kIdSize + 1]);
  // A plain chunk ("fmt ", "data"); its size is written by Ascend.
  bool CreateChunk(const char (&id)[kIdSize + 1]);
  // All or nothing: refused when it would grow a chunk past the size field's range (full()).
  bool Write(const void* data, size_t size);
  // Ends the innermost open chunk: a zero pad byte when its size is odd, then its size.
  bool Ascend();
  // Hands everything buffered to the file.
  bool Flush();

  uint64_t position() const { return flushed_ + used_; }
  size_t openChunks() const { return open_.size(); }
  // A write was refused because the file would outgrow what RIFF sizes can say;
  // the writer still ascends and flushes what it holds.
  bool full() const { return full_; }
  // What went wrong first; empty while all is well.
  const std::string& error() const { return error_; }

 private:
  struct Chunk {
    uint64_t sizeOffset;  // where the 32-bit size field sits
    uint64_t dataStart;   // first byte after the header (after the form type for RIFF)
  };

  bool Begin(const char* id, const char* form);
  bool PutBytes(const void* data, size_t size);
  bool PatchSize(uint64_t offset, uint32_t size);
  bool Fail(const std::string& what, int err);

  int fd_;
  uint64_t maxChunkSize_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;  // bytes already handed to the file
  std::vector<Chunk> open_;
  bool full_ = false;
  std::string error_;
};
