// ModuleDecoder: a song decoded by the decoder module (tunebox-ffmpeg.so, the
// FFmpeg decoder) through its C table. The module is loaded the first time a
// song needs it and stays loaded for the rest of the process (decoders it
// made may still be alive on other threads); a module that is missing, broken
// or of another version is a failure of the song's Open, with the reason.
// The module is code of its own: what it answers is checked before the engine
// relies on it (a table too short or with a gap is refused, a format the
// engine cannot play fails the song, a frame count is clamped to what was
// asked, a position to the song).
// Thread contract: one thread at a time per decoder; Open from any thread.
#pragma once

#include <memory>
#include <string>

#include "player/engine/AudioDecoder.h"
#include "player/engine/DecoderModuleApi.h"

class ModuleDecoder : public AudioDecoder {
 public:
  // $TUNEBOX_DECODER_MODULE when set (the build's tests point it into the
  // bundle), else kDecoderModuleFile in the program folder.
  static std::string DefaultPath();
  static Result<std::unique_ptr<ModuleDecoder>> Open(const std::string& path,
                                                     const std::string& modulePath);

  int sourceRate() const override { return format_.sourceRate; }
  int sourceChannels() const override { return format_.sourceChannels; }
  int outputRate() const override { return format_.outputRate; }
  int outputChannels() const override { return format_.outputChannels; }
  bool SetOutputFormat(int rate, int channels) override;
  int Read(int16_t* out, int maxFrames) override;
  bool Seek(int64_t frame) override;
  int64_t position() const override;
  int64_t totalFrames() const override;

 private:
  struct Close {
    const TbDecoderModuleApi* api;
    void operator()(TbDecoder* decoder) const { api->close(decoder); }
  };
  using HandlePtr = std::unique_ptr<TbDecoder, Close>;

  ModuleDecoder(const TbDecoderModuleApi& api, HandlePtr handle, const TbDecoderFormat& format);
  // The module's table, loading the module on first use.
  static Result<const TbDecoderModuleApi*> Load(const std::string& modulePath);
  // Whether a table of this version is whole: long enough, every entry set.
  static bool Complete(const TbDecoderModuleApi& api);
  // Whether the engine can play what a decoder says it delivers.
  static bool Playable(const TbDecoderFormat& format);

  const TbDecoderModuleApi& api_;
  HandlePtr handle_;
  TbDecoderFormat format_;
  bool broken_ = false;  // the module gave a format it cannot be read in
};
