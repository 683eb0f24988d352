// How long a converted song plays, from its WAV header: well-formed files of
// the converter's kind and others, and a table of broken headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/mix/WavLength.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Least significant byte first, the order RIFF numbers use: 44100 (0xAC44) is stored as 44 AC 00
// 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies four characters and no terminator, so a shorter id would be read past its end; "fmt "
// needs its trailing space to fill the four.
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

struct Wav {
  uint32_t rate = 44100;
  uint16_t channels = 2;
  uint16_t bits = 16;
  uint32_t dataBytes = 44100 * 4;                     // one second
  uint32_t declaredData = 0;                          // 0: the real size
  std::vector<std::pair<std::string, Bytes>> before;  // chunks before "fmt "
};

// With no chunks before the format, "fmt " sits at offset 12, its size at 16, the byte rate at 28,
// "data" at 36 and the samples from 44. The damage table below writes to these offsets, so a
// change of layout here has to be carried over there.
Bytes Build(const Wav& w) {
  Bytes b;
  PutId(b, "RIFF");
  // The RIFF size stays 0 even in the well-formed files, so a length must come out without relying
  // on it.
  Put32(b, 0);
  PutId(b, "WAVE");
  for (const auto& [id, body] : w.before) {
    PutId(b, id.c_str());
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // Chunks start at even offsets. The 7-byte "LIST" declares 7 but takes up 8; without the pad
    // byte the next id would be looked for one byte off.
    if (body.size() & 1) b.push_back(0);
  }
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, w.channels);
  Put32(b, w.rate);
  Put32(b, w.rate * w.channels * w.bits / 8);
  Put16(b, static_cast<uint16_t>(w.channels * w.bits / 8));
  Put16(b, w.bits);
  PutId(b, "data");
  Put32(b, w.declaredData ? w.declaredData : w.dataBytes);
  b.resize(b.size() + w.dataBytes, 0);
  return b;
}

void SetId(Bytes& b, size_t at, const char* id) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(id[i]);
}

// Both sizes are that of the whole buffer, so no case here tells the two apart.
std::optional<int64_t> LengthOf(const Bytes& b) {
  return WavLength::FromHeader(b.data(), b.size(), b.size());
}

TEST(WavLengthTest, DataSizeOverByteRate) {
  struct Case {
    const char* name;
    Wav wav;
    int64_t us;
  };
  Wav mono8;
  // 8000 * 1 * 8 / 8 gives 8000 bytes a second, so 4000 bytes last 500000 microseconds.
  mono8.rate = 8000, mono8.channels = 1, mono8.bits = 8, mono8.dataBytes = 4000;
  Wav withList;
  withList.before = {{"LIST", Bytes(7, 'x')}, {"junk", Bytes(2, 0)}};
  Wav cut;
  cut.declaredData = 0xFFFFFFFF;  // streaming writers leave the size unknown
  Wav shortOfDeclared;
  // Two seconds declared, 352800 bytes, but 176400 present: at 176400 bytes a second that is one
  // second.
  shortOfDeclared.declaredData = 44100 * 8;
  const std::vector<Case> cases = {
      {"one second of CD audio", Wav{}, 1000000},
      {"half a second, mono 8-bit", mono8, 500000},
      {"chunks before the format, an odd one padded", withList, 1000000},
      {"an unknown data size counts the bytes there", cut, 1000000},
      {"a cut file counts the bytes there", shortOfDeclared, 1000000},
  };
  for (const Case& c : cases) EXPECT_EQ(LengthOf(Build(c.wav)), c.us) << c.name;
}

TEST(WavLengthTest, BrokenHeadersHaveNoLength) {
  const Bytes good = Build(Wav{});
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"not RIFF", [](Bytes& b) { b[0] = 'X'; }},
      {"not WAVE", [](Bytes& b) { b[8] = 'A'; }},
      {"cut inside the RIFF header", [](Bytes& b) { b.resize(10); }},
      {"cut inside the format", [](Bytes& b) { b.resize(12 + 8 + 6); }},
      {"a format too short for the byte rate",
       [](Bytes& b) { b[16] = 10; }},  // "fmt " size 10: the rate lies past it
      {"a byte rate of 0", [](Bytes& b) { b[28] = b[29] = b[30] = b[31] = 0; }},
      {"data before any format", [](Bytes& b) { SetId(b, 12, "data"); }},
      {"no data chunk", [](Bytes& b) { SetId(b, 36, "dat_"); }},
      {"a chunk size that runs past the header",
       [](Bytes& b) { b[16] = b[17] = b[18] = b[19] = 0xFF; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one damage never adds to another.
    Bytes b = good;
    c.damage(b);
    EXPECT_EQ(LengthOf(b), std::nullopt) << c.name;
  }
}

TEST(WavLengthTest, ReadsTheFile) {
  TempFolder dir("wav");
  EXPECT_EQ(WavLength::Of(mixtest::WriteBytes(dir / "song.wav", Build(Wav{}))), 1000000);
  EXPECT_EQ(WavLength::Of(dir / "missing.wav"), std::nullopt);
  EXPECT_EQ(WavLength::Of(dir.path()), std::nullopt) << "a folder is no file";
}

}  // namespace
