// Helpers of the converter's suite: running a program and reading back what it
// wrote, and a strict reader of the WAV files Sluice writes.
// Thread contract: used by the test thread only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace convertertest {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using ::Run;
using ::RunResult;

inline std::string SluicePath() {
  const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
  return std::string(bundle ? bundle : "bundle") + "/sluice.kvu";
}

inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The fields of a WAV file in exactly the converter's layout: RIFF, WAVE,
// a 16-byte "fmt " chunk, then "data" and its pad byte, nothing else.
struct Wav {
  uint32_t riffSize = 0;
  uint32_t fmtSize = 0;
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t bytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint32_t dataSize = 0;
  std::vector<uint8_t> data;
};

// Empty with a reason in why when the bytes are not laid out exactly so.
inline std::optional<Wav> ParseWav(const std::vector<uint8_t>& b, std::string& why) {
  constexpr size_t kDataAt = 44;
  if (b.size() < kDataAt) {
    why = "shorter than a header: " + std::to_string(b.size()) + " bytes";
    return std::nullopt;
  }
  auto id = [&](size_t at) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
  };
  Wav w;
  w.riffSize = U32(b, 4);
  w.fmtSize = U32(b, 16);
  w.tag = U16(b, 20);
  w.channels = U16(b, 22);
  w.rate = U32(b, 24);
  w.bytesPerSecond = U32(b, 28);
  w.blockAlign = U16(b, 32);
  w.bits = U16(b, 34);
  w.dataSize = U32(b, 40);
  const uint64_t padded = w.dataSize + (w.dataSize & 1u);
  if (id(0) != "RIFF" || id(8) != "WAVE" || id(12) != "fmt " || id(36) != "data") {
    why = "chunk ids out of place";
  } else if (w.fmtSize != 16) {
    why = "fmt chunk of " + std::to_string(w.fmtSize) + " bytes";
  } else if (kDataAt + padded != b.size()) {
    why = "data size " + std::to_string(w.dataSize) + " does not match a file of " +
          std::to_string(b.size());
  } else if (w.riffSize != b.size() - 8) {
    why = "RIFF size " + std::to_string(w.riffSize) + " for a file of " + std::to_string(b.size());
  } else {
    w.data.assign(b.begin() + kDataAt, b.begin() + static_cast<long>(kDataAt + w.dataSize));
    return w;
  }
  return std::nullopt;
}

}  // namespace convertertest
