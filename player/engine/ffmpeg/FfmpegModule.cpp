// The decoder module's one exported function and the table behind it: each
// entry forwards to an FfmpegDecoder. Nothing thrown may cross into the
// engine, so each entry that allocates answers a failure instead.

#include <cstdio>
#include <new>

#include "player/engine/DecoderModuleApi.h"
#include "player/engine/ffmpeg/FfmpegDecoder.h"

// The handle that the entries other than Open are given. Open makes one only around a decoder that
// opened, so those entries use the decoder pointer without checking it.
struct TbDecoder {
  std::unique_ptr<FfmpegDecoder> decoder;
};

namespace {

// Copies at most errorSize - 1 characters and ends them with a zero byte; with a null or
// zero-sized buffer the message is dropped.
void SetError(char* error, size_t errorSize, const std::string& text) {
  if (error && errorSize > 0) std::snprintf(error, errorSize, "%s", text.c_str());
}

TbDecoder* Open(const char* path, char* error, size_t errorSize) {
  try {
    Result<std::unique_ptr<FfmpegDecoder>> opened = FfmpegDecoder::Open(path ? path : "");
    if (!opened) {
      SetError(error, errorSize, opened.error());
      return nullptr;
    }
    return new TbDecoder{opened.take()};
  } catch (const std::bad_alloc&) {
    SetError(error, errorSize, "out of memory");
    return nullptr;
  }
}

void Close(TbDecoder* d) {
  delete d;
}

TbDecoderFormat Format(const TbDecoder* d) {
  const FfmpegDecoder& f = *d->decoder;
  return TbDecoderFormat{f.sourceRate(), f.sourceChannels(), f.outputRate(), f.outputChannels()};
}

int32_t SetOutputFormat(TbDecoder* d, int32_t rate, int32_t channels) {
  try {
    return d->decoder->SetOutputFormat(rate, channels) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t Read(TbDecoder* d, int16_t* out, int32_t maxFrames) {
  try {
    return d->decoder->Read(out, maxFrames);
  } catch (const std::bad_alloc&) {
    return 0;  // the song ends where memory ran out
  }
}

int32_t Seek(TbDecoder* d, int64_t frame) {
  try {
    return d->decoder->Seek(frame) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int64_t Position(const TbDecoder* d) {
  return d->decoder->position();
}

int64_t TotalFrames(const TbDecoder* d) {
  return d->decoder->totalFrames();
}

// The initialisers are positional, so their order must follow the fields of TbDecoderModuleApi.
// Position and TotalFrames have the same type: swapping them would still compile.
constexpr TbDecoderModuleApi kTable = {
    kDecoderModuleVersion,
    sizeof(TbDecoderModuleApi),
    Open,
    Close,
    Format,
    SetOutputFormat,
    Read,
    Seek,
    Position,
    TotalFrames,
};

}  // namespace

// C linkage keeps the name unmangled for a lookup by name, and the attribute exports it even from
// a module built with hidden symbols. The version must match exactly; an older or newer one gets
// null.
extern "C" __attribute__((visibility("default"))) const TbDecoderModuleApi* tunebox_decoder_module(
    uint32_t version) {
  return version == kDecoderModuleVersion ? &kTable : nullptr;
}
