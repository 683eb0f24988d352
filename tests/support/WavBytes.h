// WavBytes: WAV files spelled out byte by byte, for the tests and fuzz seeds of
// the engine's own WAV reader; any field can be set to a wrong value, which no
// real writer would do. Header-only so the fuzz targets compile it in without
// the test support library.
// Thread contract: plain functions.
#pragma once

#include <cstdint>
#include <string>

namespace wavbytes {

inline std::string U16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(uint32_t v) {
  return U16(v & 0xFFFF) + U16(v >> 16);
}
// A chunk that declares `declared` bytes (by default its body's length),
// padded to an even length unless `pad` is false.
inline std::string Chunk(const char* id, const std::string& body, int64_t declared = -1,
                         bool pad = true) {
  const uint32_t size =
      declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared);
  std::string out = std::string(id, 4) + U32(size) + body;
  if (pad && (body.size() & 1)) out.push_back('\0');
  return out;
}
// The 16-byte format body; blockAlign defaults to the one the other fields imply.
inline std::string Fmt(uint32_t code, uint32_t channels, uint32_t rate, uint32_t bits,
                       int blockAlign = -1) {
  const uint32_t align = blockAlign < 0 ? channels * bits / 8 : static_cast<uint32_t>(blockAlign);
  return U16(code) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}
inline std::string Riff(const std::string& chunks) {
  return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

}  // namespace wavbytes
