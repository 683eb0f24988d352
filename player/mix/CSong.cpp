/*
 * Derives a song's kind and title from the text of its path, without opening the file. SetPath
 * takes both from the path it was given, and only then substitutes the WAV path for a mix.
 */
#include "player/mix/CSong.h"

#include <array>

namespace {

struct KindTest {
  const char* lower;
  const char* upper;
  SongKind kind;
};

// Order matters: the first test that matches decides ("a.wav.mp3" is MPEG audio).
constexpr std::array<KindTest, 4> kKindTests{{
    {".mp3", ".MP3", kSongMpeg},
    {".wav", ".WAV", kSongWav},
    {".kvm", ".KVM", kSongMix},
    {".cda", ".CDA", kSongCdTrack},
}};

}  // namespace

SongKind CSong::KindOf(const std::string& path) {
  for (const KindTest& test : kKindTests) {
    // The text may match anywhere, even in a directory name, and mixed case such as ".Mp3" does
    // not match.
    if (path.find(test.lower) != std::string::npos || path.find(test.upper) != std::string::npos) {
      return test.kind;
    }
  }
  return kSongUnknown;
}

std::string CSong::TitleOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last dot cuts: "a.b.mp3" gives "a.b", and ".mp3" gives an empty title.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

void CSong::SetPath(const std::string& newPath, const std::string& mixWavPath) {
  path = newPath;
  kind = KindOf(newPath);
  title = TitleOf(newPath);
  if (kind == kSongMix) path = mixWavPath;
}
