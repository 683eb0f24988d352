// A decoder module that breaks its word in the ways the engine must survive,
// built several times (tests/CMakeLists.txt): TB_FAKE_TABLE picks what its
// entry hands out, and the song's file name picks how a decoder it opens
// behaves (the file itself is never read). It delivers kFrames stereo frames
// at 44100 Hz of the value 7 unless the name says otherwise.
// Thread contract: a decoder belongs to one thread at a time, as the table says.
#include <cstring>
#include <string>

#include "player/engine/DecoderModuleApi.h"

struct TbDecoder {
  std::string name;  // the song's file name: its behaviour
  TbDecoderFormat format{44100, 2, 44100, 2};
  int64_t position = 0;
};

namespace {

constexpr int64_t kFrames = 1000;

bool Is(const TbDecoder* d, const char* name) {
  return d->name == name;
}

TbDecoder* Open(const char* path, char* error, size_t errorSize) {
  const char* slash = std::strrchr(path, '/');
  auto* d = new TbDecoder{slash ? slash + 1 : path};
  if (Is(d, "long-error")) {
    std::memset(error, 'x', errorSize);  // no end to the text
  } else if (Is(d, "silent-failure")) {
  } else {
    if (Is(d, "no-rate")) d->format.sourceRate = 0;
    if (Is(d, "no-channels")) d->format.sourceChannels = 0;
    if (Is(d, "six-channels-out")) d->format.outputChannels = 6;
    if (Is(d, "huge-rate")) d->format.outputRate = 1 << 30;
    return d;
  }
  delete d;
  return nullptr;
}

void Close(TbDecoder* d) {
  delete d;
}

TbDecoderFormat Format(const TbDecoder* d) {
  return d->format;
}

int32_t SetOutputFormat(TbDecoder* d, int32_t rate, int32_t channels) {
  if (Is(d, "ignores-the-format")) return 1;  // says yes, changes nothing
  if (Is(d, "breaks-on-format")) {
    d->format.outputChannels = 0;
    return 1;
  }
  d->format.outputRate = rate;
  d->format.outputChannels = channels;
  return 1;
}

int32_t Read(TbDecoder* d, int16_t* out, int32_t maxFrames) {
  const int64_t left = kFrames - d->position;
  const int32_t n = static_cast<int32_t>(left < maxFrames ? left : maxFrames);
  for (int32_t i = 0; i < n * d->format.outputChannels; ++i) out[i] = 7;
  d->position += n;
  if (Is(d, "reads-more") && n > 0) return maxFrames + 1000;  // wrote only what was asked
  if (Is(d, "reads-negative")) return -1;
  return n;
}

int32_t Seek(TbDecoder* d, int64_t frame) {
  d->position = frame < 0 ? 0 : frame > kFrames ? kFrames : frame;
  return 1;
}

int64_t Position(const TbDecoder* d) {
  if (Is(d, "position-wild")) return d->position == 0 ? -50 : kFrames * 1000;
  return d->position;
}

int64_t TotalFrames(const TbDecoder* d) {
  return Is(d, "negative-length") ? -3 : kFrames;
}

TbDecoderModuleApi MakeTable() {
  TbDecoderModuleApi t = {kDecoderModuleVersion,
                          sizeof(TbDecoderModuleApi),
                          Open,
                          Close,
                          Format,
                          SetOutputFormat,
                          Read,
                          Seek,
                          Position,
                          TotalFrames};
#if TB_FAKE_TABLE == 2
  t.version = kDecoderModuleVersion + 1;  // a table of another version, handed out anyway
#elif TB_FAKE_TABLE == 3
  t.size = sizeof(TbDecoderModuleApi) - sizeof(void*);  // an older, shorter table
#elif TB_FAKE_TABLE == 4
  t.read = nullptr;  // an entry left out
#endif
  return t;
}

const TbDecoderModuleApi kTable = MakeTable();

}  // namespace

extern "C" __attribute__((visibility("default"))) const TbDecoderModuleApi* tunebox_decoder_module(
    uint32_t) {
#if TB_FAKE_TABLE == 1
  return nullptr;  // no table for any version
#else
  return &kTable;
#endif
}
