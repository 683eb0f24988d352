/*
 * Runs SongReader over generated songs, whole, patched and cut short, and compares what it decodes
 * with the ffmpeg program's own decode of the same song. SongBytes and ReferenceOf hand out
 * buffers shared by the whole process, so a test copies the bytes before it changes or cuts them.
 * DecodeAll drains a reader and keeps the status that stopped it, which is how the tests tell a
 * song's real end from damage. A reader that did not open is judged by its outcome code and its
 * error text instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "converter/SongReader.h"
#include "tests/converter/TestSongs.h"

using namespace convertertest;

namespace {

// 2048 samples of 2 channels at 2 bytes each make 8192 bytes. The cut-song tests leave this much
// of the tail out of their byte comparison.
constexpr size_t kFrameBytes = 2048 * 4;  // one wmav2 frame of 16-bit stereo

// After DecodeAll, last is the status that ended the loop, so it is no longer kAudio; pcm holds
// all the blocks delivered before it.
struct Decoded {
  SongReader::Status last = SongReader::Status::kAudio;
  std::vector<uint8_t> pcm;
};

// Calls Next until it reports anything but kAudio. The span owns no bytes, so each block is
// appended to pcm before the next call, and the result does not depend on the reader afterwards.
Decoded DecodeAll(SongReader& reader) {
  Decoded d;
  std::span<const uint8_t> block;
  while ((d.last = reader.Next(block)) == SongReader::Status::kAudio) {
    // A block must end on a whole sample frame, or the channels would slip against each other when
    // blocks are joined.
    EXPECT_EQ(block.size() % reader.format().blockAlign, 0u);
    d.pcm.insert(d.pcm.end(), block.begin(), block.end());
  }
  return d;
}

// Where the stream's wave format (tag, channels, rate) sits in the ASF header.
size_t FindWaveFormat(const std::vector<uint8_t>& song, uint16_t channels, uint32_t rate) {
  // All fields are little-endian: tag 0x0161, two bytes of channels, four of rate. For 2 channels
  // at 44100 (0xAC44) the needle is 61 01 02 00 44 AC 00 00. The high channel byte is fixed at 0,
  // so this finds counts up to 255.
  const uint8_t needle[8] = {0x61,
                             0x01,
                             static_cast<uint8_t>(channels),
                             0,
                             static_cast<uint8_t>(rate),
                             static_cast<uint8_t>(rate >> 8),
                             static_cast<uint8_t>(rate >> 16),
                             static_cast<uint8_t>(rate >> 24)};
  // The first match wins; with no match the result is npos, which callers must check before adding
  // field offsets to it.
  auto at = std::search(song.begin(), song.end(), std::begin(needle), std::end(needle));
  return at == song.end() ? std::string::npos : static_cast<size_t>(at - song.begin());
}

}  // namespace

TEST(SongReaderTest, DecodesTheSongsAsFfmpegDoes) {
  struct Case {
    Song song;
    uint16_t channels;
    uint32_t rate;
  };
  for (const Case& c :
       {Case{Song::kStereo, 2, 44100}, Case{Song::kMono, 1, 22050}, Case{Song::kLoud, 2, 44100}}) {
    ConvertOutcome why{};
    auto reader = SongReader::OpenMemory(SongBytes(c.song), why);
    ASSERT_TRUE(reader) << reader.error();
    const WaveFormat& f = reader.value()->format();
    EXPECT_EQ(f.tag, WaveFormat::kTagPcm);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samplesPerSec, c.rate);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(reader.value()->codecName(), "wmav2");
    const Decoded d = DecodeAll(*reader.value());
    EXPECT_EQ(d.last, SongReader::Status::kEnd) << reader.value()->damage();
    const std::vector<uint8_t>& reference = ReferenceOf(c.song);
    // ReferenceDecode returns nothing when the ffmpeg program fails. Stopping here keeps that from
    // showing up as a decoding difference.
    ASSERT_FALSE(reference.empty()) << "the ffmpeg program did not decode the song";
    EXPECT_EQ(d.pcm.size(), reference.size()) << "song " << static_cast<int>(c.song);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not the contents
    // of both buffers.
    EXPECT_TRUE(d.pcm == reference)
        << "samples differ from ffmpeg's decode, song " << static_cast<int>(c.song);
  }
}

// The kLoud tone has amplitude 1.6, so its peaks reach about 1.6 * 32768 = 52429. Clipped, that
// becomes 32767; wrapped into 16 bits it would become 52429 - 65536 = -13107.
TEST(SongReaderTest, LoudSongsClipInsteadOfWrapping) {
  ConvertOutcome why{};
  auto reader = SongReader::OpenMemory(SongBytes(Song::kLoud), why);
  ASSERT_TRUE(reader) << reader.error();
  const Decoded d = DecodeAll(*reader.value());
  std::vector<int16_t> samples(d.pcm.size() / 2);
  std::memcpy(samples.data(), d.pcm.data(), samples.size() * 2);
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  // Both rails must be hit exactly. Without this the jump check below could pass on a song that
  // never went beyond full scale.
  EXPECT_EQ(*hi, 32767);
  EXPECT_EQ(*lo, -32768);
  // A wrapped peak would jump between the rails from one sample to the next.
  for (size_t i = 2; i < samples.size(); ++i) {
    // Samples are interleaved stereo, so i - 2 is the previous sample of the same channel. A 440
    // Hz tone of this height moves by at most about 3300 per sample, while a wrap jumps by about
    // 65536; 30000 lies well between the two.
    ASSERT_LT(std::abs(samples[i] - samples[i - 2]), 30000) << "jump at sample " << i;
  }
}

// Tries each row's bytes and expects its outcome. Rows marked kNotAudio may also open, provided
// that decoding then yields no audio or ends as damaged; the unknown codec tag must be refused on
// opening.
TEST(SongReaderTest, RefusesWhatIsNotAPlayableSong) {
  const std::vector<uint8_t>& good = SongBytes(Song::kStereo);
  // Returns a changed copy and leaves the shared song alone. A patch that would run past the end
  // is not applied, and the copy comes back unchanged.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> song = good;
    if (at != std::string::npos && at + bytes.size() <= song.size())
      std::copy(bytes.begin(), bytes.end(), song.begin() + static_cast<long>(at));
    return song;
  };
  // Offsets from here follow the wave format: the tag at +0, the channels at +2 and the rate at
  // +4.
  const size_t wave = FindWaveFormat(good, 2, 44100);
  ASSERT_NE(wave, std::string::npos);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ConvertOutcome outcome;
  };
  const std::string riff = "RIFF\x24\x00\x00\x00WAVEfmt ";
  const Case cases[] = {
      {"empty", {}, ConvertOutcome::kNotAudio},
      {"zeros", std::vector<uint8_t>(4096, 0), ConvertOutcome::kNotAudio},
      {"a WAV file", std::vector<uint8_t>(riff.begin(), riff.end()), ConvertOutcome::kNotAudio},
      {"only the header GUID", std::vector<uint8_t>(good.begin(), good.begin() + 16),
       ConvertOutcome::kNotAudio},
      {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(wave)),
       ConvertOutcome::kNotAudio},
      {"unknown codec tag", patched(wave, {0x42, 0x42}), ConvertOutcome::kNoDecoder},
      {"no channels", patched(wave + 2, {0, 0}), ConvertOutcome::kNotAudio},
      {"200 channels", patched(wave + 2, {200, 0}), ConvertOutcome::kNotAudio},
      {"rate of zero", patched(wave + 4, {0, 0, 0, 0}), ConvertOutcome::kNotAudio},
      {"rate of 4 GHz", patched(wave + 4, {0xFF, 0xFF, 0xFF, 0xFF}), ConvertOutcome::kNotAudio},
  };
  for (const Case& c : cases) {
    // Starts as kSuccess, which no row expects, so a refusal that leaves the outcome unset fails
    // the comparison below.
    ConvertOutcome why = ConvertOutcome::kSuccess;
    auto reader = SongReader::OpenMemory(c.bytes, why);
    if (reader) {
      // Some damage only shows once decoding starts; it must then be reported, not hidden.
      const Decoded d = DecodeAll(*reader.value());
      EXPECT_TRUE(c.outcome == ConvertOutcome::kNotAudio &&
                  (d.pcm.empty() || d.last == SongReader::Status::kDamaged))
          << c.what << " opened and decoded " << d.pcm.size() << " bytes";
      continue;
    }
    EXPECT_EQ(why, c.outcome) << c.what << ": " << reader.error();
    EXPECT_FALSE(reader.error().empty()) << c.what;
  }
}

// A folder exists but is no song file, so it must give the same outcome as an absent path. In both
// cases the error text has to name the path.
TEST(SongReaderTest, MissingAndOddFilesAreMissingFiles) {
  TempFolder folder;
  for (const std::string& path : {folder / "absent.wma", folder.path()}) {
    ConvertOutcome why = ConvertOutcome::kSuccess;
    auto reader = SongReader::OpenFile(path, why);
    ASSERT_FALSE(reader) << path;
    EXPECT_EQ(why, ConvertOutcome::kMissingFile) << path;
    EXPECT_NE(reader.error().find(path), std::string::npos) << reader.error();
  }
}

TEST(SongReaderTest, TruncatedSongsDecodeAPrefixOfTheSong) {
  const std::vector<uint8_t>& good = SongBytes(Song::kStereo);
  const std::vector<uint8_t>& reference = ReferenceOf(Song::kStereo);
  ASSERT_FALSE(reference.empty());
  for (double fraction : {0.05, 0.3, 0.5, 0.77, 0.999}) {
    // The fractions put the cut at arbitrary bytes, from early in the file to just before its end,
    // without regard to packet borders.
    const size_t size = static_cast<size_t>(static_cast<double>(good.size()) * fraction);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    ConvertOutcome why{};
    auto reader = SongReader::OpenMemory(cut, why);
    // A cut that leaves too little to open is acceptable, but only as kNotAudio.
    if (!reader) {
      EXPECT_EQ(why, ConvertOutcome::kNotAudio) << size;
      continue;
    }
    const Decoded d = DecodeAll(*reader.value());
    EXPECT_LE(d.pcm.size(), reference.size()) << "cut at " << size;
    // The last frame before the cut may come from the cut packet itself; all before it is the
    // song's.
    const size_t sure = d.pcm.size() - std::min(d.pcm.size(), kFrameBytes);
    // This form of std::mismatch takes no end for the second range, so sure must not exceed the
    // reference's size.
    const auto differ =
        std::mismatch(d.pcm.begin(), d.pcm.begin() + static_cast<long>(sure), reference.begin());
    EXPECT_TRUE(differ.first == d.pcm.begin() + static_cast<long>(sure))
        << "cut at " << size << " differs from byte " << (differ.first - d.pcm.begin()) << " of "
        << d.pcm.size();
    // However the cut falls, it is damage, never the song's end.
    EXPECT_EQ(d.last, SongReader::Status::kDamaged) << "cut at " << size;
    EXPECT_FALSE(reader.value()->damage().empty());
  }
}

// Cut between two packets, a song ends the way a whole one does as far as the
// demuxer can tell: only its header says packets are missing.
TEST(SongReaderTest, ASongCutBetweenPacketsIsDamaged) {
  const std::vector<uint8_t>& good = SongBytes(Song::kStereo);
  const std::vector<uint8_t>& reference = ReferenceOf(Song::kStereo);
  ASSERT_FALSE(reference.empty());
  // FFmpeg's ASF muxer writes packets of 3200 bytes after a 50-byte data object header.
  constexpr size_t kPacketBytes = 3200;
  // Rounding down drops the header as long as it is under 3250 bytes and the packets run to the
  // end of the file. With a 700-byte header and 10 packets, (32700 - 50) / 3200 = 10, and
  // firstPacket becomes 700.
  const size_t packets = (good.size() - 50) / kPacketBytes;  // the header before them is small
  const size_t firstPacket = good.size() - packets * kPacketBytes;
  // One packet, half of them, and all but the last: for 16 packets that is 1, 8 and 15.
  for (size_t held : {size_t{1}, packets / 2, packets - 1}) {
    const size_t size = firstPacket + held * kPacketBytes;
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    ConvertOutcome why{};
    auto reader = SongReader::OpenMemory(cut, why);
    ASSERT_TRUE(reader) << reader.error();
    const Decoded d = DecodeAll(*reader.value());
    EXPECT_EQ(d.last, SongReader::Status::kDamaged) << held << " packets";
    // The whole text is compared, so the packets held, the packets stated and the byte position
    // must all be right, not just the status.
    EXPECT_EQ(reader.value()->damage(),
              "the file is cut short: it holds " + std::to_string(held) + " of the " +
                  std::to_string(packets) +
                  " data packets its header states (the file ends at byte " + std::to_string(size) +
                  ")");
    // The audio is the song's own, but for the last frame, which overlaps the missing packet.
    EXPECT_GT(d.pcm.size(), kFrameBytes);
    EXPECT_LE(d.pcm.size(), reference.size());
    const size_t sure = d.pcm.size() - std::min(d.pcm.size(), kFrameBytes);
    EXPECT_TRUE(
        std::equal(d.pcm.begin(), d.pcm.begin() + static_cast<long>(sure), reference.begin()))
        << held << " packets";
  }
  // The control case: the uncut song ends with kEnd, so the damage reported above comes from the
  // cut.
  ConvertOutcome why{};
  auto whole = SongReader::OpenMemory(good, why);
  ASSERT_TRUE(whole);
  EXPECT_EQ(DecodeAll(*whole.value()).last, SongReader::Status::kEnd);
}
