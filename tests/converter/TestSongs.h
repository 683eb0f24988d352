// TestSongs: the suite's songs, each made once per test run and shared by the
// tests of the process, and FFmpeg's own decode of a song as the reference.
// Thread contract: used by the test thread only.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/WmaFixture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace convertertest {

// FFmpeg's warnings about the damaged songs of the tests would only bury the test output.
class QuietFfmpeg : public ::testing::Environment {
 public:
  void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
inline ::testing::Environment* const quietFfmpeg =
    ::testing::AddGlobalTestEnvironment(new QuietFfmpeg);

enum class Song { kStereo, kMono, kLoud, kLong };

inline const wmafixture::Tone& ToneOf(Song song) {
  static const std::map<Song, wmafixture::Tone> tones = {
      {Song::kStereo, {44100, 2, 3.0, 440.0, 0.5, 128000, "wmav2"}},
      {Song::kMono, {22050, 1, 2.0, 300.0, 0.5, 64000, "wmav2"}},
      // Decoded peaks beyond full scale: the 16-bit samples must clip, not wrap.
      {Song::kLoud, {44100, 2, 1.0, 440.0, 1.6, 128000, "wmav2"}},
      // Longer than the 400 seconds decoded at first; a low rate keeps it cheap to make.
      {Song::kLong, {8000, 1, 500.0, 250.0, 0.5, 32000, "wmav2"}},
  };
  return tones.at(song);
}

inline const TempFolder& SongFolder() {
  static TempFolder folder;
  return folder;
}

// The song's ASF bytes, made on first use.
inline const std::vector<uint8_t>& SongBytes(Song song) {
  static std::map<Song, std::vector<uint8_t>> made;
  auto it = made.find(song);
  if (it == made.end()) it = made.emplace(song, wmafixture::MakeSong(ToneOf(song))).first;
  return it->second;
}

// A file of the song in the shared folder (read-only by convention: tests copy it to change it).
inline std::string SongPath(Song song) {
  static std::map<Song, std::string> paths;
  auto it = paths.find(song);
  if (it == paths.end()) {
    const std::string path =
        SongFolder() / ("song" + std::to_string(static_cast<int>(song)) + ".wma");
    wmafixture::WriteFile(path, SongBytes(song));
    it = paths.emplace(song, path).first;
  }
  return it->second;
}

// The ffmpeg program's decode of the file as 16-bit little-endian PCM; empty if it failed.
inline std::vector<uint8_t> ReferenceDecode(const std::string& path) {
  const std::string raw = path + ".reference.raw";
  const RunResult r = Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-f", "s16le",
                           "-acodec", "pcm_s16le", raw},
                          path + ".reference.err");
  if (!r.exited || r.code != 0) return {};
  return ReadBytes(raw);
}

inline const std::vector<uint8_t>& ReferenceOf(Song song) {
  static std::map<Song, std::vector<uint8_t>> decoded;
  auto it = decoded.find(song);
  if (it == decoded.end()) it = decoded.emplace(song, ReferenceDecode(SongPath(song))).first;
  return it->second;
}

}  // namespace convertertest
