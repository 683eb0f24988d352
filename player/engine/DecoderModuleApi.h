// DecoderModuleApi: the C interface between the engine and its decoder module
// (tunebox-ffmpeg.so beside the program), which holds the FFmpeg decoder. The
// engine plays plain WAV files itself; the module, and with it FFmpeg's
// libraries, is loaded the first time a song needs it, so the player starts
// without them. The module exports one function, kDecoderModuleEntry, which
// hands out the table for the version asked and null for any other; a table
// only ever grows at its end (its size says how far it goes, so an engine
// never calls past the end of an older module's table), and an incompatible
// change takes a new version. The engine checks what a module answers (its
// table, formats, frame counts, error texts) before it relies on it.
// Thread contract: a decoder handle belongs to one thread at a time; open may
// be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct TbDecoder;  // one opened input, the module's own

struct TbDecoderFormat {
  int32_t sourceRate;
  int32_t sourceChannels;
  int32_t outputRate;
  int32_t outputChannels;
};

struct TbDecoderModuleApi {
  uint32_t version;  // kDecoderModuleVersion
  uint32_t size;     // sizeof(TbDecoderModuleApi) as the module was built
  // Null on failure, with the reason in `error` (always terminated).
  TbDecoder* (*open)(const char* path, char* error, size_t errorSize);
  void (*close)(TbDecoder* decoder);
  TbDecoderFormat (*format)(const TbDecoder* decoder);
  // 1 when the decoder now delivers `rate` and `channels` (1 or 2), else 0.
  int32_t (*setOutputFormat)(TbDecoder* decoder, int32_t rate, int32_t channels);
  // Up to maxFrames interleaved 16-bit frames; 0 at the end of the input.
  int32_t (*read)(TbDecoder* decoder, int16_t* out, int32_t maxFrames);
  int32_t (*seek)(TbDecoder* decoder, int64_t frame);  // 1 on success
  int64_t (*position)(const TbDecoder* decoder);
  int64_t (*totalFrames)(const TbDecoder* decoder);  // 0: unknown
};

using TbDecoderModuleEntry = const TbDecoderModuleApi* (*)(uint32_t version);
}

inline constexpr uint32_t kDecoderModuleVersion = 1;
inline constexpr char kDecoderModuleEntry[] = "tunebox_decoder_module";
// The module's file name in the program folder.
inline constexpr char kDecoderModuleFile[] = "tunebox-ffmpeg.so";
