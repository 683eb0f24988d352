// Fuzzes the converter's decode path: an ASF song from memory through the
// demuxer, the decoder and the conversion to 16-bit PCM.
//
// Seeds are made by code: on start-up, an empty corpus folder given on the
// command line receives a few short songs from FFmpeg's own encoders.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "converter/RiffWriter.h"
#include "converter/SongReader.h"
#include "tests/fuzz/support/CorpusSeeds.h"
#include "tests/support/WmaFixture.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// The converter program refuses single allocations beyond this as well.
constexpr size_t kMaxAllocation = 64 * 1024 * 1024;

// The WAV file goes nowhere: the writer still runs its buffering and size fix-ups.
int NullFile() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

void WriteSeeds(const std::filesystem::path& folder) {
  const wmafixture::Tone tones[] = {
      {44100, 2, 0.25, 440.0, 0.5, 128000, "wmav2"},
      {22050, 1, 0.3, 300.0, 0.9, 64000, "wmav2"},
      {8000, 1, 0.4, 250.0, 1.5, 32000, "wmav2"},
      {44100, 2, 0.2, 660.0, 0.5, 128000, "wmav1"},
  };
  int n = 0;
  for (const wmafixture::Tone& tone : tones) {
    const std::vector<uint8_t> song = wmafixture::MakeSong(tone);
    if (!song.empty())
      wmafixture::WriteFile((folder / ("seed-" + std::to_string(n++) + ".wma")).string(), song);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  av_log_set_level(AV_LOG_QUIET);
  av_max_alloc(kMaxAllocation);
  fuzzpack::SeedEmptyCorpus(*argc, *argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConvertOutcome whyNot = ConvertOutcome::kSuccess;
  auto reader = SongReader::OpenMemory(std::span<const uint8_t>(data, size), whyNot);
  if (!reader) {
    if (reader.error().empty() || whyNot == ConvertOutcome::kSuccess) std::abort();
    return 0;
  }
  const WaveFormat& format = reader.value()->format();
  auto formatBytes = format.Serialize();
  if (!formatBytes || format.blockAlign == 0) std::abort();
  RiffWriter writer(NullFile());
  if (!writer.CreateRiff("WAVE") || !writer.CreateChunk("fmt ") ||
      !writer.Write(formatBytes.value().data(), formatBytes.value().size()) || !writer.Ascend() ||
      !writer.CreateChunk("data")) {
    std::abort();
  }
  std::span<const uint8_t> pcm;
  SongReader::Status status;
  while ((status = reader.value()->Next(pcm)) == SongReader::Status::kAudio) {
    // Only whole sample frames ever reach the WAV file.
    if (pcm.empty() || pcm.size() % format.blockAlign != 0) std::abort();
    if (!writer.Write(pcm.data(), pcm.size())) std::abort();
  }
  if (status == SongReader::Status::kDamaged && reader.value()->damage().empty()) std::abort();
  if (!writer.Ascend() || !writer.Ascend() || !writer.Flush()) std::abort();
  return 0;
}
