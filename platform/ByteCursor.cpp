/*
 * Funnels reads through Take, which tests offset and count against the size and sets failed_ on a
 * misfit. The positioned reads fetch through their absolute counterparts at position_ and then
 * call Advance, which repeats the same test and so moves only when the fetch succeeded. Nothing
 * here resets failed_.
 */
#include "platform/ByteCursor.h"

namespace {

// Starts at the highest byte, so the bytes 34 12 build 0x12 and then 0x1234 whatever the host's
// byte order or alignment. At most 4 bytes fit the result.
uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

ByteCursor::ByteCursor(const uint8_t* data, size_t size)
    : data_(data), size_(data != nullptr ? size : 0) {}

ByteCursor::ByteCursor(const std::vector<uint8_t>& bytes)
    : ByteCursor(bytes.data(), bytes.size()) {}

const uint8_t* ByteCursor::Take(size_t offset, size_t count) {
  if (!Has(offset, count)) {
    failed_ = true;
    return nullptr;
  }
  // Zero bytes at offset 0 of a null range pass the check; null then comes back without a failure,
  // and no offset is added to a null pointer.
  return data_ != nullptr ? data_ + offset : nullptr;
}

uint8_t ByteCursor::U8At(size_t offset) {
  const uint8_t* p = Take(offset, 1);
  return p ? *p : 0;
}

uint16_t ByteCursor::U16At(size_t offset) {
  const uint8_t* p = Take(offset, 2);
  return p ? static_cast<uint16_t>(Little(p, 2)) : 0;
}

uint32_t ByteCursor::U32At(size_t offset) {
  const uint8_t* p = Take(offset, 4);
  return p ? Little(p, 4) : 0;
}

uint64_t ByteCursor::U64At(size_t offset) {
  const uint8_t* p = Take(offset, 8);
  // Little holds only 32 bits, so the halves are read apart and the upper one is widened before
  // the shift.
  return p ? uint64_t{Little(p + 4, 4)} << 32 | Little(p, 4) : 0;
}

int32_t ByteCursor::I32At(size_t offset) {
  return static_cast<int32_t>(U32At(offset));
}

uint32_t ByteCursor::U32BigEndianAt(size_t offset) {
  const uint8_t* p = Take(offset, 4);
  if (!p) return 0;
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

const uint8_t* ByteCursor::SpanAt(size_t offset, size_t count) {
  return Take(offset, count);
}

uint8_t ByteCursor::U8() {
  const uint8_t value = U8At(position_);
  Advance(1);
  return value;
}

uint16_t ByteCursor::U16() {
  const uint16_t value = U16At(position_);
  Advance(2);
  return value;
}

uint32_t ByteCursor::U32() {
  const uint32_t value = U32At(position_);
  Advance(4);
  return value;
}

int32_t ByteCursor::I32() {
  return static_cast<int32_t>(U32());
}

const uint8_t* ByteCursor::Span(size_t count) {
  const uint8_t* p = SpanAt(position_, count);
  Advance(count);
  return p;
}

bool ByteCursor::Skip(size_t count) {
  if (Advance(count)) return true;
  // Advance reports a misfit without recording it, so the flag is set here.
  failed_ = true;
  return false;
}

bool ByteCursor::Seek(size_t offset) {
  if (!Has(offset, 0)) {
    failed_ = true;
    return false;
  }
  position_ = offset;
  return true;
}

// The new cursor has its own failed_ flag: a later misfit inside it does not show in this one.
ByteCursor ByteCursor::Sub(size_t offset, size_t count) {
  if (!Has(offset, count)) {
    failed_ = true;
    return ByteCursor();
  }
  return ByteCursor(data_ != nullptr ? data_ + offset : nullptr, count);
}

bool ByteCursor::Advance(size_t count) {
  if (!Has(position_, count)) return false;
  position_ += count;
  return true;
}
