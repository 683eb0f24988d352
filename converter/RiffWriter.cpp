#include "converter/RiffWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileOps.h"

namespace {

void StoreU32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

RiffWriter::RiffWriter(int fd, uint64_t maxChunkSize)
    : fd_(fd),
      maxChunkSize_(maxChunkSize < kMaxChunkSize ? maxChunkSize : kMaxChunkSize),
      buffer_(kBufferSize) {}

bool RiffWriter::Fail(const std::string& what, int err) {
  if (error_.empty())
    error_ = what + (err ? std::string(": ") + std::strerror(err) : std::string());
  return false;
}

bool RiffWriter::CreateRiff(const char (&form)[kIdSize + 1]) {
  return Begin("RIFF", form);
}

bool RiffWriter::CreateChunk(const char (&id)[kIdSize + 1]) {
  return Begin(id, nullptr);
}

bool RiffWriter::Begin(const char* id, const char* form) {
  if (!error_.empty()) return false;
  uint8_t header[kChunkHeaderSize + kIdSize];
  std::memcpy(header, id, kIdSize);
  StoreU32(header + kIdSize, 0);  // fixed by Ascend
  size_t size = kChunkHeaderSize;
  if (form) {
    std::memcpy(header + kChunkHeaderSize, form, kIdSize);
    size += kIdSize;
  }
  const uint64_t start = position();
  if (!Write(header, size)) return false;
  open_.push_back(Chunk{start + kIdSize, start + kChunkHeaderSize});
  return true;
}

bool RiffWriter::Write(const void* data, size_t size) {
  if (!error_.empty()) return false;
  // The outermost chunk is the largest; one byte is kept for a pad byte.
  if (!open_.empty() && position() + size + 1 - open_.front().dataStart > maxChunkSize_) {
    // Not an error: what was written so far still closes into a valid file.
    full_ = true;
    return false;
  }
  return PutBytes(data, size);
}

bool RiffWriter::PutBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (used_ + size > buffer_.size() && !Flush()) return false;
  if (size >= buffer_.size()) {
    // Large blocks go straight to the file; the buffer is empty after the flush.
    if (!FileOps::WriteAll(fd_, bytes, size)) return Fail("write failed", errno);
    flushed_ += size;
    return true;
  }
  std::memcpy(buffer_.data() + used_, bytes, size);
  used_ += size;
  return true;
}

bool RiffWriter::Flush() {
  if (!error_.empty()) return false;
  if (!FileOps::WriteAll(fd_, buffer_.data(), used_)) return Fail("write failed", errno);
  flushed_ += used_;
  used_ = 0;
  return true;
}

bool RiffWriter::PatchSize(uint64_t offset, uint32_t size) {
  uint8_t field[kIdSize];
  StoreU32(field, size);
  if (offset >= flushed_) {
    std::memcpy(buffer_.data() + (offset - flushed_), field, kIdSize);
    return true;
  }
  if (offset + kIdSize > flushed_ && !Flush())
    return false;  // the field straddles the buffer start
  const ssize_t n = ::pwrite(fd_, field, kIdSize, static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(kIdSize)) return Fail("size fix-up failed", n < 0 ? errno : EIO);
  return true;
}

bool RiffWriter::Ascend() {
  if (!error_.empty() || open_.empty()) return false;
  const Chunk chunk = open_.back();
  const uint64_t size = position() - chunk.dataStart;
  // Write's limit leaves room for this pad byte, so the sizes always fit.
  if (size % 2 != 0) {
    const uint8_t pad = 0;
    if (!PutBytes(&pad, 1)) return false;
  }
  open_.pop_back();
  return PatchSize(chunk.sizeOffset, static_cast<uint32_t>(size));
}
