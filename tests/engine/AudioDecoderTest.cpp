/*
 * Writes short audio files with known samples, opens them through AudioDecoder::Open and compares
 * what comes back. Cases built on the parameterized suite run twice, with the reader Open picks
 * and with the module forced; the plain cases choose for themselves. Where an output format is
 * asked for, that happens after opening and before ReadAll drains the decoder, because the format
 * decides how many samples a frame has.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "player/engine/AudioDecoder.h"
#include "player/engine/ModuleDecoder.h"
#include "player/engine/WavDecoder.h"
#include "tests/support/AudioFixtures.h"

using namespace audiotest;

namespace {

// Read counts frames, not samples, so the buffer and the copied range are scaled by the channel
// count: 1000 stereo frames are 2000 values. A return of 0 ends the loop. The buffer is sized
// once, so the output format must be settled before the call.
std::vector<int16_t> ReadAll(AudioDecoder& d) {
  std::vector<int16_t> out;
  std::vector<int16_t> buf(1000 * d.outputChannels());
  while (int n = d.Read(buf.data(), 1000))
    out.insert(out.end(), buf.begin(), buf.begin() + n * d.outputChannels());
  return out;
}

// The destructor also runs when an ASSERT leaves the test early. Declare it before the decoder of
// the same file: locals go in reverse order, so the decoder is gone when the file is removed.
struct TempFile {
  explicit TempFile(const std::string& name) : path(TempPath(name)) {}
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

// A plain WAV file by the engine's own reader (what AudioDecoder::Open
// picks), or through the decoder module; the cases that decode WAV files run
// with both.
class AudioDecoderReaders : public testing::TestWithParam<bool> {
 public:
  // Static, so that plain TEST cases outside the suite can force the module too.
  static Result<std::unique_ptr<AudioDecoder>> OpenWith(bool throughModule,
                                                        const std::string& path) {
    return AudioDecoder::Open(path, {}, throughModule);
  }
  Result<std::unique_ptr<AudioDecoder>> Open(const std::string& path) const {
    return OpenWith(GetParam(), path);
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Readers, AudioDecoderReaders, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Module" : "OwnReader";
                         });

TEST_P(AudioDecoderReaders, ReadsEveryPcmLayout) {
  struct Case {
    WavCoding coding;
    int bits;
    int tolerance;  // in 16-bit steps
  };
  for (const Case c :
       {Case{WavCoding::U8, 8, 0}, Case{WavCoding::S16, 16, 0}, Case{WavCoding::S24, 24, 1},
        Case{WavCoding::S32, 32, 1}, Case{WavCoding::F32, 32, 1}}) {
    for (int channels : {1, 2}) {
      for (int rate : {8000, 22050, 48000}) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + " channels " + std::to_string(channels) +
                     " rate " + std::to_string(rate));
        const int frames = rate / 10;
        std::vector<double> v(static_cast<size_t>(frames) * channels);
        // The index runs over interleaved samples, so in stereo the right channel is one step
        // ahead of the left. Where the sine is steepest that is 0.01 * 0.7 * 32768, about 229
        // steps, and swapped channels show up. The peak of 0.7 keeps clear of clipping.
        for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.01 * static_cast<double>(i)) * 0.7;
        TempFile f("layout.wav");
        ASSERT_TRUE(WriteWav(f.path, c.coding, rate, channels, v));
        auto d = Open(f.path);
        ASSERT_TRUE(d) << d.error();
        // The engine's reader takes 8 and 16 bits; wider codings go to the module.
        const bool own = !GetParam() && c.bits <= 16 && c.coding != WavCoding::F32;
        // The cast shows which reader was chosen; correct samples alone would not reveal that the
        // other one had been used.
        EXPECT_EQ(dynamic_cast<WavDecoder*>(d.value().get()) != nullptr, own);
        EXPECT_EQ(d.value()->sourceRate(), rate);
        EXPECT_EQ(d.value()->sourceChannels(), channels);
        EXPECT_EQ(d.value()->totalFrames(), frames);
        const auto out = ReadAll(*d.value());
        ASSERT_EQ(out.size(), v.size());
        int worst = 0;
        for (size_t i = 0; i < v.size(); ++i) {
          // What the file holds, in 16-bit steps.
          double expect = v[i] * 32768.0;
          // An 8-bit file has steps of 256, so the expected value is rounded to those first: 0.3
          // becomes 38 * 256 = 9728, not 9830.4.
          if (c.coding == WavCoding::U8) expect = std::lround(v[i] * 128.0) * 256.0;
          // The cast drops the fraction: a difference below one step counts as 0, so a limit of 0
          // still allows for rounding in the writer.
          worst = std::max(worst, static_cast<int>(std::abs(out[i] - expect)));
        }
        EXPECT_LE(worst, c.tolerance + (c.coding == WavCoding::S16 ? 0 : 1));
      }
    }
  }
}

TEST(AudioDecoder, ConvertsRateAndChannels) {
  TempFile f("convert.wav");
  ASSERT_TRUE(WriteWav16(f.path, 44100, 1, Sine16(44100, 1, 44100, 1000, 0.5)));
  auto d = AudioDecoderReaders::OpenWith(true, f.path).take();
  ASSERT_TRUE(d->SetOutputFormat(48000, 2));
  // The length is told in frames of the output rate: one second is 44100 frames in the file and
  // 48000 after the request.
  EXPECT_EQ(d->totalFrames(), 48000);
  const auto out = ReadAll(*d);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 48000.0, 64.0);
  // Frames 10000 to 30000, away from both ends of the converted sound.
  std::vector<int16_t> mid(out.begin() + 20000, out.begin() + 60000);
  // Half amplitude is -6.02 dB, and both channels must have it: mono is copied at full level.
  // Sharing the power between the sides would give about -9 dB.
  EXPECT_NEAR(ToneLevelDb(mid, 2, 0, 48000, 1000), 20 * std::log10(0.5), 0.2);
  EXPECT_NEAR(ToneLevelDb(mid, 2, 1, 48000, 1000), 20 * std::log10(0.5), 0.2);
}

TEST(AudioDecoder, DecodesMpegAudio) {
  for (int channels : {1, 2}) {
    TempFile f("tone.mp2");
    // In stereo the right channel has a tone of its own, so swapped or mixed channels fail the
    // level checks.
    const auto input = Sine16(44100, channels, 44100, 1000, 0.5, channels == 2 ? 3000 : 0);
    ASSERT_TRUE(WriteMp2(f.path, 44100, channels, input));
    auto d = AudioDecoder::Open(f.path);
    ASSERT_TRUE(d) << d.error();
    const auto out = ReadAll(*d.value());
    // Layer II codes blocks of 1152 frames, so encoder delay and padding may shift the length by
    // up to two blocks.
    EXPECT_NEAR(static_cast<double>(out.size() / channels), 44100.0, 2 * 1152.0);
    std::vector<int16_t> mid(out.begin() + 10000 * channels, out.begin() + 30000 * channels);
    EXPECT_NEAR(ToneLevelDb(mid, channels, 0, 44100, 1000), 20 * std::log10(0.5), 0.5);
    if (channels == 2) {
      EXPECT_NEAR(ToneLevelDb(mid, 2, 1, 44100, 3000), 20 * std::log10(0.5), 0.5);
    }
  }
}

TEST(AudioDecoder, TheOwnReaderSpreadsMonoAndLeavesOtherRatesToTheModule) {
  TempFile f("spread.wav");
  const auto input = Signal16(1, 3000);
  ASSERT_TRUE(WriteWav16(f.path, 44100, 1, input));
  auto d = AudioDecoder::Open(f.path).take();
  ASSERT_NE(dynamic_cast<WavDecoder*>(d.get()), nullptr);
  // The refused request must leave the decoder as it was, still at 44100 and still able to take
  // the next request.
  EXPECT_FALSE(d->SetOutputFormat(48000, 2));
  EXPECT_EQ(d->outputRate(), 44100);
  ASSERT_TRUE(d->SetOutputFormat(44100, 2));
  const auto out = ReadAll(*d);
  ASSERT_EQ(out.size(), 2 * input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(out[2 * i], input[i]) << i;
    ASSERT_EQ(out[2 * i + 1], input[i]) << i;
  }
  // The module spreads mono the same way, at the same level.
  auto m = AudioDecoderReaders::OpenWith(true, f.path).take();
  ASSERT_TRUE(m->SetOutputFormat(44100, 2));
  EXPECT_EQ(ReadAll(*m), out);
  // A stereo file is not mixed down by the engine's reader.
  TempFile s("stereo.wav");
  ASSERT_TRUE(WriteWav16(s.path, 44100, 2, Signal16(2, 100)));
  auto st = AudioDecoder::Open(s.path).take();
  EXPECT_FALSE(st->SetOutputFormat(44100, 1));
  EXPECT_EQ(st->outputChannels(), 2);
}

TEST_P(AudioDecoderReaders, SeeksToTheExactFrameOfAWavFile) {
  TempFile f("seek.wav");
  const auto input = Signal16(2, 20000);
  ASSERT_TRUE(WriteWav16(f.path, 44100, 2, input));
  auto d = Open(f.path).take();
  // Forward, back to the start, to the last frame and back again. From 19999 one frame is left, so
  // Read gives 1 and the position ends at 20000; from 777 it gives 100 and ends at 877.
  for (int64_t target : {12345, 0, 19999, 777}) {
    ASSERT_TRUE(d->Seek(target));
    std::vector<int16_t> buf(200);
    ASSERT_EQ(d->Read(buf.data(), 100), static_cast<int>(std::min<int64_t>(100, 20000 - target)));
    EXPECT_EQ(d->position(), target + std::min<int64_t>(100, 20000 - target));
    EXPECT_EQ(buf[0], input[target * 2]) << target;
    EXPECT_EQ(buf[1], input[target * 2 + 1]) << target;
  }
}

TEST_P(AudioDecoderReaders, DamagedFilesPlayWhatDecodes) {
  const auto input = Signal16(2, 10000);
  {
    // A WAV file cut short: its header promises more than there is.
    TempFile f("short.wav");
    ASSERT_TRUE(WriteWav16(f.path, 44100, 2, input));
    std::string bytes;
    {
      std::ifstream in(f.path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A 44-byte header, 4000 whole frames of 4 bytes and 3 bytes of the next: 16047 bytes, under a
    // header written for 10000 frames.
    bytes.resize(44 + 4 * 4000 + 3);  // ends mid-frame
    std::ofstream(f.path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    auto d = Open(f.path);
    ASSERT_TRUE(d) << d.error();
    const auto out = ReadAll(*d.value());
    // One frame less than the file holds whole, so a reader may drop the last one before the
    // break.
    ASSERT_GE(out.size(), 2u * 3999);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 3999, input.begin()));
  }
  {
    // An MPEG file with garbage over its middle.
    TempFile f("broken.mp2");
    ASSERT_TRUE(WriteMp2(f.path, 44100, 2, Sine16(44100, 2, 44100, 440, 0.5)));
    std::string bytes;
    {
      std::ifstream in(f.path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    uint32_t x = 7;
    // The start stays intact so that the format is still recognised. The fixed seed makes the same
    // garbage on every run, and the top byte is taken because the low bits of such a generator
    // repeat quickly.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 2; ++i) {
      x = x * 1103515245u + 12345u;
      bytes[i] = static_cast<char>(x >> 24);
    }
    std::ofstream(f.path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    auto d = AudioDecoder::Open(f.path);
    ASSERT_TRUE(d) << d.error();
    const auto out = ReadAll(*d.value());
    // The intact first third alone is about 14700 of the 44100 frames.
    EXPECT_GT(out.size(), 2u * 10000);
  }
}

// A refusal comes back as a Result that tests false, in both runs of the suite.
TEST_P(AudioDecoderReaders, RefusesMissingAndForeignFiles) {
  EXPECT_FALSE(Open(TempPath("does-not-exist.wav")));
  TempFile f("garbage.wav");
  std::ofstream(f.path, std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
  EXPECT_FALSE(Open(f.path));
  TempFile text("notes.txt");
  std::ofstream(text.path) << "not audio at all\n";
  EXPECT_FALSE(Open(text.path));
}
