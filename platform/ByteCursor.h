// ByteCursor: the one way our binary readers take bytes. A read-only view of a
// byte range with a position; every read is checked against the end, so no
// reader can touch a byte outside what it was given.
//
// A read that does not fit yields 0 (or null for a span), leaves the position
// where it was and marks the cursor failed. The failure sticks, so a reader
// may take a run of fields and check failed() once at the end; the values it
// got from a failed read are zeros, never bytes from outside the range.
//
// Integers are little-endian, as in every format of the system; the big-endian
// reads serve foreign headers (PNG) that tools look into.
// Thread contract: a plain value over borrowed bytes; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteCursor {
 public:
  ByteCursor() = default;
  // Null data is an empty range, whatever size says.
  ByteCursor(const uint8_t* data, size_t size);
  explicit ByteCursor(const std::vector<uint8_t>& bytes);

  size_t size() const { return size_; }
  size_t position() const { return position_; }
  size_t remaining() const { return size_ - position_; }
  bool failed() const { return failed_; }

  // Whether count bytes from offset lie inside the range (no overflow).
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

  // Reads at an absolute offset; the position does not move.
  uint8_t U8At(size_t offset);
  uint16_t U16At(size_t offset);
  uint32_t U32At(size_t offset);
  uint64_t U64At(size_t offset);
  int32_t I32At(size_t offset);
  uint32_t U32BigEndianAt(size_t offset);
  // The count bytes from offset, or null when they do not all lie inside.
  // With count 0 nothing is read and nothing fails while offset <= size.
  const uint8_t* SpanAt(size_t offset, size_t count);

  // Reads at the position, moving past what was read.
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32();
  const uint8_t* Span(size_t count);
  // Moves forward by count bytes; false (and failed) past the end.
  bool Skip(size_t count);
  // Moves to an absolute offset; false (and failed) past the end.
  bool Seek(size_t offset);

  // A cursor over the count bytes from offset, at its own position 0; an
  // empty cursor (and this one failed) when they do not fit.
  ByteCursor Sub(size_t offset, size_t count);

 private:
  // The bytes at offset when count of them fit; otherwise null and failed.
  const uint8_t* Take(size_t offset, size_t count);
  // Moves the position forward when count bytes remain; false otherwise.
  bool Advance(size_t count);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  bool failed_ = false;
};
