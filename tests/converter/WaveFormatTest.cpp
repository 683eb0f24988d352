/*
 * Checks how WaveFormat derives its fields from channels and rate, and the bytes Serialize makes
 * of them. Plain PCM takes 16 bytes; another tag adds a two-byte count at offset 16 and the extra
 * bytes from offset 18. Serialize can refuse a format, so its result is tested before the bytes
 * are used.
 */
#include <gtest/gtest.h>

#include "converter/WaveFormat.h"

TEST(WaveFormatTest, Pcm16DerivesAlignmentAndByteRate) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign;
    uint32_t bytesPerSecond;
  };
  // For 6 channels at 48000, blockAlign is 6 * 2 = 12 and the byte rate 12 * 48000 = 576000.
  for (const Case& c : {Case{2, 44100, 4, 176400}, Case{1, 22050, 2, 44100},
                        Case{1, 8000, 2, 16000}, Case{6, 48000, 12, 576000}}) {
    const WaveFormat f = WaveFormat::Pcm16(c.channels, c.rate);
    EXPECT_EQ(f.tag, WaveFormat::kTagPcm);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, c.blockAlign) << c.channels << " channels";
    EXPECT_EQ(f.avgBytesPerSec, c.bytesPerSecond) << c.channels << " channels at " << c.rate;
  }
}

TEST(WaveFormatTest, PcmIsSixteenLittleEndianBytes) {
  auto bytes = WaveFormat::Pcm16(2, 44100).Serialize();
  ASSERT_TRUE(bytes) << bytes.error();
  // The rate 44100 is 0xAC44, stored as 44 AC 00 00; the byte rate 176400 is 0x2B110, stored as 10
  // B1 02 00.
  const std::vector<uint8_t> expected = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00,
                                         0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00};
  EXPECT_EQ(bytes.value(), expected);
}

TEST(WaveFormatTest, OtherFormatsCarryTheExtraByteCountAndBytes) {
  WaveFormat f = WaveFormat::Pcm16(1, 8000);
  f.tag = 0x0161;
  f.extra = {0xAA, 0xBB, 0xCC};
  auto bytes = f.Serialize();
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_EQ(bytes->size(), 18u + 3u);
  EXPECT_EQ(bytes.value()[0], 0x61);
  EXPECT_EQ(bytes.value()[16], 3);
  EXPECT_EQ(bytes.value()[17], 0);
  EXPECT_EQ(bytes.value()[20], 0xCC);
}

TEST(WaveFormatTest, FormatsLargerThanTheFormatBufferAreRefused) {
  struct Case {
    size_t extra;
    bool fits;
  };
  // With 18 bytes before the extra ones, kFormatBufferSize - 18 fills the buffer exactly and one
  // more is too many. 70000 is also beyond what the 16-bit count can hold.
  for (const Case& c : {Case{0, true}, Case{kFormatBufferSize - 18, true},
                        Case{kFormatBufferSize - 17, false}, Case{70000, false}}) {
    WaveFormat f = WaveFormat::Pcm16(2, 44100);
    f.tag = 0x0162;
    f.extra.assign(c.extra, 0x5A);
    auto bytes = f.Serialize();
    EXPECT_EQ(bytes.ok(), c.fits) << c.extra << " extra bytes";
    if (bytes) {
      EXPECT_EQ(bytes->size(), 18 + c.extra);
    }
  }
}
