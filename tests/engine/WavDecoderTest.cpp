// The engine's own WAV reader on files made byte by byte: what it plays, what
// it leaves to the decoder module, and what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "player/engine/WavDecoder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/WavBytes.h"

using namespace audiotest;
using namespace wavbytes;

namespace {

// The extensible form with a sub-format of `code`.
std::string Extensible(uint32_t code, uint32_t channels, uint32_t bits) {
  // The extension is 22 bytes: the valid bits (2), the channel mask (4) and a 16-byte sub-format
  // whose first two bytes are `code`. The other 14 hold zeros, so the string needs its explicit
  // length or it would stop at the first one.
  return Fmt(0xFFFE, channels, 44100, bits) + U16(22) + U16(bits) + U32(3) + U16(code) +
         std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}
// 16-bit samples 1, -2, 3, -4, ... as bytes.
std::string Samples16(int count) {
  std::string out;
  // The cast wraps a negative value to its two's complement bits: -2 becomes 0xFFFE. In stereo the
  // odd positive values fall on the left channel and the even negative ones on the right, so
  // swapped channels would show.
  for (int i = 1; i <= count; ++i) out += U16(static_cast<uint16_t>(i % 2 ? i : -i));
  return out;
}

// The three results of WavDecoder::Open: a decoder, a success that holds a null pointer (the file
// is left to the decoder module), or an error with a text.
enum class Verdict { Plays, ToModule, Refused };

// One file and what Open must make of it. `channels`, `frames` and `first` are looked at only for
// Plays, `reason` only for Refused, so other rows leave them at their defaults.
struct Case {
  const char* name;
  std::string bytes;
  Verdict verdict;
  int channels = 0;
  int64_t frames = 0;
  std::vector<int16_t> first = {};  // the first samples it plays
  const char* reason = "";          // part of the refusal's text
};

std::vector<Case> Cases() {
  const std::string pcm16 = Chunk("fmt ", Fmt(1, 2, 44100, 16));
  // 8 samples are 16 bytes: 4 frames with the stereo format above, 8 with a mono one.
  const std::string data = Chunk("data", Samples16(8));
  std::string manyChunks;
  // One empty chunk more than the reader's limit, so a sound chunk placed after them is never
  // reached.
  for (int i = 0; i < WavDecoder::kMaxChunks + 1; ++i) manyChunks += Chunk("junk", "");
  // 8-bit samples are unsigned and are expected as (byte - 128) * 256: 0x80 gives 0, 0xFF gives
  // 32512 and 0x00 gives -32768. A data chunk that declares more than the file holds plays the
  // whole frames present: 7 samples are 14 bytes, which make 3 stereo frames with 2 bytes left
  // over. The same overlong size on a chunk before the sound is refused, because skipping it leads
  // past the end of the file.
  return {
      {"16-bit stereo", Riff(pcm16 + data), Verdict::Plays, 2, 4, {1, -2, 3, -4}},
      {"16-bit mono",
       Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + data),
       Verdict::Plays,
       1,
       8,
       {1, -2, 3}},
      {"8-bit mono, unsigned",
       Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", std::string("\x80\xFF\x00", 3))),
       Verdict::Plays,
       1,
       3,
       {0, 127 * 256, -128 * 256}},
      {"8-bit stereo",
       Riff(Chunk("fmt ", Fmt(1, 2, 8000, 8)) + Chunk("data", "\x81\x7F")),
       Verdict::Plays,
       2,
       1,
       {256, -256}},
      {"an odd chunk and its pad byte before the sound",
       Riff(Chunk("LIST", "abc") + pcm16 + Chunk("junk", "x") + data),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"a format chunk longer than PCM needs",
       Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16) + U16(0) + "xyz") + data),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"the extensible form of PCM",
       Riff(Chunk("fmt ", Extensible(1, 2, 16)) + data),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"data cut short of its declared size",
       Riff(pcm16 + Chunk("data", Samples16(8), 1000000)),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"a declared size of 4 GiB",
       Riff(pcm16 + Chunk("data", Samples16(8), 0xFFFFFFFE)),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"the size left unknown",
       Riff(pcm16 + Chunk("data", Samples16(8), 0xFFFFFFFF)),
       Verdict::Plays,
       2,
       4,
       {1, -2}},
      {"a frame cut in the middle",
       Riff(pcm16 + Chunk("data", Samples16(7), -1, false)),
       Verdict::Plays,
       2,
       3,
       {1, -2}},
      {"no frames at all", Riff(pcm16 + Chunk("data", "")), Verdict::Plays, 2, 0},
      {"float samples", Riff(Chunk("fmt ", Fmt(3, 2, 44100, 32)) + data), Verdict::ToModule},
      {"24-bit samples", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 24)) + data), Verdict::ToModule},
      {"MPEG audio in a WAV", Riff(Chunk("fmt ", Fmt(0x55, 2, 44100, 0, 1)) + data),
       Verdict::ToModule},
      {"ADPCM", Riff(Chunk("fmt ", Fmt(2, 2, 44100, 4, 2048)) + data), Verdict::ToModule},
      {"the extensible form of float", Riff(Chunk("fmt ", Extensible(3, 2, 32)) + data),
       Verdict::ToModule},
      {"three channels", Riff(Chunk("fmt ", Fmt(1, 3, 44100, 16)) + data), Verdict::ToModule},
      {"a block size that is not a frame", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 6)) + data),
       Verdict::ToModule},
      {"not RIFF at all", "ID3\x04 an MPEG file's tag and more bytes", Verdict::ToModule},
      {"a RIFF file of another kind", "RIFF" + U32(4) + "AVI LIST", Verdict::ToModule},
      {"shorter than a RIFF header", "RIFF", Verdict::ToModule},
      {"sound before its format", Riff(data + pcm16), Verdict::Refused, 0, 0, {}, "before"},
      {"a format chunk too short",
       Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16).substr(0, 14)) + data),
       Verdict::Refused,
       0,
       0,
       {},
       "too short"},
      {"a format chunk cut by the file's end",
       Riff(Chunk("fmt ", "\x01\x00\x02", 16, false)),
       Verdict::Refused,
       0,
       0,
       {},
       "ends inside"},
      {"no sound", Riff(pcm16), Verdict::Refused, 0, 0, {}, "no sound data"},
      {"a chunk that declares 4 GiB before the sound",
       Riff(pcm16 + Chunk("LIST", "abcd", 0xFFFFFFF0) + data),
       Verdict::Refused,
       0,
       0,
       {},
       "no sound data"},
      {"rate 0", Riff(Chunk("fmt ", Fmt(1, 2, 0, 16)) + data), Verdict::Refused, 0, 0, {}, "rate"},
      {"a rate past the limit",
       Riff(Chunk("fmt ", Fmt(1, 2, 400000, 16)) + data),
       Verdict::Refused,
       0,
       0,
       {},
       "rate"},
      {"more chunks than the reader looks at",
       Riff(pcm16 + manyChunks + data),
       Verdict::Refused,
       0,
       0,
       {},
       "no sound data"},
  };
}

}  // namespace

// Every case goes through the same path, one after the other. The ASSERT checks end the whole test
// at the first file with the wrong kind of result, while the EXPECT checks let the remaining files
// run.
TEST(WavDecoder, PlaysLeavesOrRefusesEachFile) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("case.wav");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Open reads it. Truncating keeps a longer earlier case from leaving its tail
    // behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), c.bytes.size());
    auto opened = WavDecoder::Open(path);
    if (c.verdict == Verdict::Refused) {
      ASSERT_FALSE(opened);
      EXPECT_NE(opened.error().find(c.reason), std::string::npos) << opened.error();
      EXPECT_NE(opened.error().find(path), std::string::npos) << opened.error();
      continue;
    }
    ASSERT_TRUE(opened) << opened.error();
    // Null inside a success is not a failure: it tells the caller to try the decoder module
    // instead.
    if (c.verdict == Verdict::ToModule) {
      EXPECT_EQ(opened.value(), nullptr);
      continue;
    }
    ASSERT_NE(opened.value(), nullptr);
    WavDecoder& d = *opened.value();
    EXPECT_EQ(d.sourceChannels(), c.channels);
    EXPECT_EQ(d.totalFrames(), c.frames);
    // Read counts in frames, so 32 stereo frames need 64 samples. No case has more than 8 frames,
    // so the first Read gets the whole sound and the second must return 0.
    std::vector<int16_t> out(64);
    EXPECT_EQ(d.Read(out.data(), 32), c.frames);
    EXPECT_EQ(d.position(), c.frames);
    EXPECT_EQ(d.Read(out.data(), 32), 0);  // the end stays the end
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(out[i], c.first[i]) << "sample " << i;
  }
}

// A missing file must say that it cannot be opened. For a folder only the refusal is checked, not
// its text.
TEST(WavDecoder, RefusesWhatIsNotARegularFile) {
  auto missing = WavDecoder::Open(TempPath("no-such.wav"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot open"), std::string::npos);
  auto folder = WavDecoder::Open("/tmp");
  EXPECT_FALSE(folder);
}

TEST(WavDecoder, SeeksAreClampedToTheSound) {
  const std::string path = TempPath("clamp.wav");
  const auto input = Signal16(2, 500);
  ASSERT_TRUE(WriteWav16(path, 44100, 2, input));
  auto d = WavDecoder::Open(path).take();
  // A target past the end is not an error: the position stops at the 500 frames of the file, and
  // Read there returns 0.
  ASSERT_TRUE(d->Seek(10000));
  EXPECT_EQ(d->position(), 500);
  std::vector<int16_t> out(20);
  EXPECT_EQ(d->Read(out.data(), 10), 0);
  // A negative target goes to frame 0. This also shows that a decoder which has reached its end
  // plays again after a seek back.
  ASSERT_TRUE(d->Seek(-5));
  EXPECT_EQ(d->Read(out.data(), 10), 10);
  EXPECT_EQ(out[0], input[0]);
}
