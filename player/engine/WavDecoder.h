// WavDecoder: the engine's own reader of a plain WAV file, the converter's
// output and the player's usual song: RIFF WAVE with PCM (WAVE_FORMAT_PCM or
// its extensible form), 8-bit unsigned or 16-bit signed, mono or stereo. It
// delivers the file's own rate, its own channels or mono on both sides of a
// stereo output; any other output format is refused (SetOutputFormat false),
// and the engine then plays the song through the decoder module, which
// resamples. A file is outside input: every size it declares is bounded by
// the file's real length and by the limits below.
// Thread contract: one thread at a time (the engine guards it with its lock).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/engine/AudioDecoder.h"

class WavDecoder : public AudioDecoder {
 public:
  // Chunks looked at before the sound; a file of more is refused.
  static constexpr int kMaxChunks = 4096;

  // A decoder when `path` is a plain PCM WAV; null (a success) when it is
  // anything else, a WAV of another coding too, for the decoder module to
  // read; a failure when it cannot be read or is a broken WAV.
  static Result<std::unique_ptr<WavDecoder>> Open(const std::string& path);

  int sourceRate() const override { return layout_.rate; }
  int sourceChannels() const override { return layout_.channels; }
  int outputRate() const override { return layout_.rate; }
  int outputChannels() const override { return outChannels_; }
  bool SetOutputFormat(int rate, int channels) override;
  int Read(int16_t* out, int maxFrames) override;
  bool Seek(int64_t frame) override;
  int64_t position() const override { return position_; }
  int64_t totalFrames() const override { return layout_.frames; }

 private:
  struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using FilePtr = std::unique_ptr<std::FILE, FileClose>;
  // Where the sound is and how it is coded.
  struct Layout {
    int rate = 0;
    int channels = 0;
    int bytesPerSample = 0;  // 1 (unsigned) or 2 (signed)
    uint64_t dataOffset = 0;
    int64_t frames = 0;
  };
  // The "fmt " chunk's verdict: plain PCM (with its layout), or not ours.
  struct FormatChunk {
    bool plain = false;
    Layout layout;
  };

  WavDecoder(FilePtr file, const Layout& layout);
  static Result<std::optional<Layout>> ReadLayout(std::FILE* file, uint64_t fileSize,
                                                  const std::string& path);
  static Result<FormatChunk> ReadFormat(std::FILE* file, uint64_t offset, uint32_t size,
                                        uint64_t fileSize, const std::string& path);
  int frameBytes() const { return layout_.channels * layout_.bytesPerSample; }
  void Convert(const uint8_t* in, int frames, int16_t* out) const;

  FilePtr file_;
  Layout layout_;
  int outChannels_ = 0;
  int64_t position_ = 0;
  bool positioned_ = false;  // the file stands at position_'s frame
  std::vector<uint8_t> bytes_;
};
