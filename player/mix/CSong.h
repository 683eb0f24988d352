// CSong: one playable item of the play list, its kind and title derived from its path.
// Thread contract: user-interface thread only.
#pragma once

#include <string>

// Kinds, decided by the first of these that the path contains (case-sensitive):
// ".mp3"/".MP3", ".wav"/".WAV", ".kvm"/".KVM", ".cda"/".CDA".
enum SongKind : int {
  kSongUnknown = -1,
  kSongMpeg = 0,
  kSongWav = 1,
  kSongCdTrack = 2,
  kSongMix = 3,
};

class CSong {
 public:
  CSong() = default;
  virtual ~CSong() = default;

  // Sets path, kind and title. A mix is never opened by the engine itself: for
  // kind 3 the path becomes mixWavPath, the mix document's converted-song path
  // at this moment (empty before the first song has been extracted).
  void SetPath(const std::string& newPath, const std::string& mixWavPath = {});

  static SongKind KindOf(const std::string& path);
  // The file name (text after the last "/", or the whole path), cut before its
  // last dot; empty when the file name has no dot.
  static std::string TitleOf(const std::string& path);

  std::string path;
  std::string title;
  int kind = kSongUnknown;
};
