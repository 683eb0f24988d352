/*
 * Judges a file by its first four bytes and its length alone, keeping no state.
 */
#include "launcher/ParcelFile.h"

namespace {

constexpr uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};

}  // namespace

bool ParcelFile::IsProgram(const uint8_t* bytes, size_t size) {
  if (size < sizeof kElfMagic) return false;
  for (size_t i = 0; i < sizeof kElfMagic; ++i) {
    if (bytes[i] != kElfMagic[i]) return false;
  }
  return true;
}

bool ParcelFile::IsSelfExtracting(const uint8_t* bytes, size_t size) {
  // Exactly 53248 bytes pass, even with no mix behind the head.
  return size >= kHeadSize && IsProgram(bytes, size);
}
