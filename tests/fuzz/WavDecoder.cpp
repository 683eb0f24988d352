// Fuzzes the engine's own WAV reader, which a mix's song reaches directly: the
// input is written to a file and opened as a song, read to its end in chunks
// of several sizes, then read again from a few seek targets (the start, the
// middle, past the end, before the start), and once more after the file is
// cut short under it (at a place the input's last byte chooses).
//
// What the reader promises and this checks: an open either fails with a
// reason, leaves the file to the decoder module, or gives a decoder whose
// format is one it plays and whose length fits the file; a read never returns
// more than asked; the position never passes the length; a seek lands on its
// target clamped to the sound; the frames after a seek are the frames the
// first pass read there; and a file cut short under it ends without a
// frame that was not in it.
//
// Seeds are made by code: on start-up, an empty corpus folder given on the
// command line receives a few small WAV files of the layouts the reader takes.
#include "player/engine/WavDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/fuzz/support/CorpusSeeds.h"
#include "tests/fuzz/support/ProcessFolder.h"
#include "tests/support/WavBytes.h"

namespace {

using namespace wavbytes;

// The smallest file with sound: RIFF header, an 8-byte chunk header with the
// 16-byte format, the data chunk's header.
constexpr int64_t kSmallestWavHead = 12 + 8 + 16 + 8;
// Chunk sizes of the reads, the reader's own block size among them.
constexpr int kReadSizes[] = {1, 7, 4096, 5003};

std::string Ramp(int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(i * 37 + 11));
  return out;
}

void WriteSeeds(const std::filesystem::path& folder) {
  const std::string stereo16 = Chunk("fmt ", Fmt(1, 2, 44100, 16));
  const std::string extensible =
      Fmt(0xFFFE, 2, 48000, 16) + U16(22) + U16(16) + U32(3) + U16(1) +
      std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::pair<const char*, std::string> seeds[] = {
      {"stereo-16", Riff(stereo16 + Chunk("data", Ramp(400)))},
      {"mono-8", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("data", Ramp(301)))},
      {"mono-16-list-first",
       Riff(Chunk("LIST", "INFOISFT\x03\x00\x00\x00ab") + Chunk("fmt ", Fmt(1, 1, 22050, 16)) +
            Chunk("junk", "x") + Chunk("data", Ramp(256)))},
      {"extensible", Riff(Chunk("fmt ", extensible) + Chunk("data", Ramp(64)))},
      {"size-unknown", Riff(stereo16 + Chunk("data", Ramp(100), 0xFFFFFFFF))},
      {"cut-short", Riff(stereo16 + Chunk("data", Ramp(90), 100000))},
      {"float-for-the-module", Riff(Chunk("fmt ", Fmt(3, 2, 44100, 32)) + Chunk("data", Ramp(64)))},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
  }
}

void Check(bool promise) {
  if (!promise) std::abort();
}

// Reads to the end in chunks of the sizes above, each into a buffer of
// exactly the asked size (so the sanitizer sees a write past it); returns
// the frames read. `whole`: the file is as it was opened, so the end is the
// declared length.
std::vector<int16_t> ReadToEnd(WavDecoder& d, bool whole = true) {
  std::vector<int16_t> all;
  const int64_t total = d.totalFrames();
  const int channels = d.outputChannels();
  for (size_t turn = 0;; ++turn) {
    const int asked = kReadSizes[turn % std::size(kReadSizes)];
    const int64_t before = d.position();
    std::vector<int16_t> buffer(static_cast<size_t>(asked) * channels);
    const int got = d.Read(buffer.data(), asked);
    Check(got >= 0 && got <= asked);
    Check(d.position() == before + got && d.position() <= total);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got) * channels);
    if (got == 0) break;
    Check(static_cast<int64_t>(turn) <= total);  // every read but the last moves on
  }
  Check(!whole || d.position() == total);
  std::vector<int16_t> none(2);
  Check(d.Read(none.data(), 1) == 0 && d.Read(none.data(), 0) == 0 && d.Read(nullptr, -5) == 0);
  return all;
}

void SeekAndCompare(WavDecoder& d, const std::vector<int16_t>& first) {
  const int64_t total = d.totalFrames();
  const int channels = d.outputChannels();
  const int64_t targets[] = {0,
                             total / 2,
                             total,
                             total + 1,
                             int64_t{1} << 40,
                             std::numeric_limits<int64_t>::max(),
                             -1,
                             std::numeric_limits<int64_t>::min()};
  for (const int64_t target : targets) {
    Check(d.Seek(target));
    const int64_t landed = std::clamp<int64_t>(target, 0, total);
    Check(d.position() == landed);
    const std::vector<int16_t> rest = ReadToEnd(d);
    Check(static_cast<int64_t>(rest.size()) == (total - landed) * channels);
    Check(std::equal(rest.begin(), rest.end(), first.begin() + landed * channels));
  }
}

// The file cut to `cut` bytes while it plays (another program rewrote it):
// the song ends, and what it plays is what the file held. (Not only what it
// holds now: frames the C library had read ahead before the cut still play.)
void CutShort(WavDecoder& d, const std::string& path, int64_t cut,
              const std::vector<int16_t>& played) {
  std::filesystem::resize_file(path, static_cast<uintmax_t>(cut));
  const int channels = d.outputChannels();
  for (const int64_t target : {int64_t{0}, d.totalFrames() / 3, d.totalFrames()}) {
    Check(d.Seek(target));
    const std::vector<int16_t> rest = ReadToEnd(d, false);
    Check(rest.size() <= played.size() - static_cast<size_t>(target * channels));
    Check(std::equal(rest.begin(), rest.end(), played.begin() + target * channels));
  }
}

void Exercise(WavDecoder& d, const std::string& path, int64_t fileSize, uint8_t cutChoice) {
  const int rate = d.sourceRate();
  const int channels = d.sourceChannels();
  Check(rate > 0 && rate <= WavDecoder::kMaxRate && (channels == 1 || channels == 2));
  Check(d.outputRate() == rate && d.outputChannels() == channels);
  const int64_t total = d.totalFrames();
  // At least one byte a sample, after the smallest head a file with sound has.
  Check(total >= 0 && total * channels <= fileSize - kSmallestWavHead);
  // It resamples nothing and mixes no stereo down: the module does.
  Check(!d.SetOutputFormat(rate == 8000 ? 11025 : 8000, channels));
  Check(channels == 1 || !d.SetOutputFormat(rate, 1));
  Check(d.outputRate() == rate && d.outputChannels() == channels);
  const std::vector<int16_t> first = ReadToEnd(d);
  Check(static_cast<int64_t>(first.size()) == total * channels);
  SeekAndCompare(d, first);
  std::vector<int16_t> spread;
  if (channels == 1) {
    // Mono spread on both sides: the same samples twice.
    Check(d.SetOutputFormat(rate, 2) && d.outputChannels() == 2);
    Check(d.Seek(0));
    spread = ReadToEnd(d);
    Check(spread.size() == 2 * first.size());
    for (size_t i = 0; i < first.size(); ++i)
      Check(spread[2 * i] == first[i] && spread[2 * i + 1] == first[i]);
    SeekAndCompare(d, spread);
  }
  CutShort(d, path, fileSize * cutChoice / 255, channels == 1 ? spread : first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzpack::SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzpack::ProcessFolder("wav") + "/song.wav";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) std::abort();
  }
  Result<std::unique_ptr<WavDecoder>> opened = WavDecoder::Open(path);
  if (!opened) {
    Check(!opened.error().empty());
    return 0;
  }
  if (!opened.value()) return 0;  // not a plain WAV: the decoder module's
  // The input's last byte chooses where the file is cut at the end.
  Exercise(*opened.value(), path, static_cast<int64_t>(size), data[size - 1]);
  return 0;
}
