// ParcelFile: the layout of a self-extracting mix: the launcher program padded
// to exactly kHeadSize bytes, then a whole mix file, byte for byte.
// Thread contract: constants and functions without state.
#pragma once

#include <cstddef>
#include <cstdint>

class ParcelFile {
 public:
  // 0xD000: where the mix starts.
  static constexpr uint64_t kHeadSize = 53248;

  // Whether `bytes` (a file's first `size` bytes, or more) begin with a
  // program of the system's executable format (ELF).
  static bool IsProgram(const uint8_t* bytes, size_t size);
  // Whether a file of `size` bytes that begins with `bytes` is a
  // self-extracting file: a program at least a head long. A pack file never
  // passes: its first four bytes, the entry count, would claim over a billion
  // entries.
  static bool IsSelfExtracting(const uint8_t* bytes, size_t size);
};
