// PackReadEntry on a compressed 4 MiB entry, against zlib's own uncompress of
// the same stream in the same run: the reader's bounds checks, directory read
// and copy-in should cost little next to inflating (target: >= 0.9 of zlib).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "player/mix/PackFile.h"
#include "tools/authoring/PackBuilder.h"

namespace {

constexpr size_t kEntrySize = size_t{4} << 20;

// Picture-like content: smooth runs with some noise, compressing about 3:1
// like the pictures and songs a mix carries.
std::vector<uint8_t> Content() {
  std::vector<uint8_t> out(kEntrySize);
  // A xorshift generator needs a non-zero start, since zero would stay zero; the fixed seed makes
  // the content the same on each run.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < out.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The base value holds for 64 bytes and climbs from 0 to 250. About one byte in sixteen has
    // the top random byte added, wrapping at 256: byte 130 is 2 without noise, and 1 when 255 is
    // added.
    out[i] = static_cast<uint8_t>((i / 64) % 251 + ((x & 0xF) == 0 ? x >> 24 : 0));
  }
  return out;
}

struct Fixture {
  std::vector<uint8_t> file;
  std::vector<uint8_t> stream;  // the entry's zlib stream alone
  std::string path;
  Fixture() {
    PackBuilder b;
    b.Add(Content(), PackBuilder::Storage::Compressed);
    file = b.Build();
    // Both numbers are little-endian: the entry's offset at byte 4, its stored size at byte 12.
    // The top byte is cast first because shifting a value of 128 or more left by 24 would not fit
    // an int.
    const uint32_t offset =
        file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
    const uint32_t stored =
        file[12] | file[13] << 8 | file[14] << 16 | static_cast<uint32_t>(file[15]) << 24;
    stream.assign(file.begin() + offset, file.begin() + offset + stored);
    path = (std::filesystem::temp_directory_path() /
            ("tunebox-packbench-" + std::to_string(::getpid())))
               .string();
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // benchmark opens it by path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  ~Fixture() { std::filesystem::remove(path); }
};

// Builds the pack on the first call, which the benchmarks make outside their timed loops, and
// keeps it until the program exits, when the destructor removes the file.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_ZlibUncompress(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    void* out = std::malloc(kEntrySize);
    // Holds the buffer's capacity going in and the bytes produced coming out, so it is set again
    // for each call.
    uLongf length = kEntrySize;
    if (uncompress(static_cast<Bytef*>(out), &length, f.stream.data(), f.stream.size()) != Z_OK) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
  state.counters["ratio"] = static_cast<double>(kEntrySize) / static_cast<double>(f.stream.size());
}

// Shared by the memory and file variants, which open the pack beforehand so that opening is not
// timed. The caller keeps ownership of the pack; a null one marks the run as skipped and must
// return here, since SkipWithError does not leave the function.
void ReadEntry(benchmark::State& state, PackFile* pack) {
  if (!pack) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    uint32_t size = 0;
    void* out = PackReadEntry(pack, 0, &size);
    if (!out || size != kEntrySize) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out);
    // PackReadEntry hands over a malloc buffer, which is why the zlib benchmark allocates and
    // frees inside its loop too.
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kEntrySize));
}

void BM_PackReadEntryMemory(benchmark::State& state) {
  const Fixture& f = TheFixture();
  PackPtr pack(PackOpenMemory(f.file.data(), f.file.size()));
  ReadEntry(state, pack.get());
}

void BM_PackReadEntryFile(benchmark::State& state) {
  PackPtr pack(PackOpen(TheFixture().path.c_str()));
  ReadEntry(state, pack.get());
}

}  // namespace

BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackReadEntryMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackReadEntryFile)->Unit(benchmark::kMillisecond);
