#include <gtest/gtest.h>

#include "player/mix/CSong.h"

namespace {

constexpr char kWav[] = "/opt/tunebox/VuruZize.wav";

struct SongCase {
  const char* path;
  int kind;
  const char* title;
};

TEST(CSong, KindTitleAndPathFollowThePath) {
  const std::vector<SongCase> cases = {
      {"/music/song.mp3", kSongMpeg, "song"},
      {"/music/song.MP3", kSongMpeg, "song"},
      {"/music/song.Mp3", kSongUnknown, "song"},
      {"/music/a.wav.mp3", kSongMpeg, "a.wav"},  // tests run in table order
      {"/music/a.mp3.wav", kSongMpeg, "a.mp3"},
      {"/music/take.wav", kSongWav, "take"},
      {"/music/take.WAV", kSongWav, "take"},
      {"/music/a.kvm.wav", kSongWav, "a.kvm"},  // WAV is tested before mix
      {"/music/music.kvm", kSongMix, "music"},
      {"/music/music.KVM", kSongMix, "music"},
      {"/cd/Track01.cda", kSongCdTrack, "Track01"},
      {"/cd/Track01.CDA", kSongCdTrack, "Track01"},
      {"/cd/x.cda.kvm", kSongMix, "x.cda"},           // mix is tested before CD track
      {"/music.mp3s/notes.txt", kSongMpeg, "notes"},  // anywhere in the path
      {"/music/README", kSongUnknown, ""},            // no dot: empty title
      {"/a.b/README", kSongUnknown, ""},              // a dot in a folder does not count
      {"song.wav", kSongWav, "song"},                 // no slash: the whole path
      {"/music/x.tar.gz", kSongUnknown, "x.tar"},
      {"/music/.hidden", kSongUnknown, ""},
      {"/music/", kSongUnknown, ""},
      {"", kSongUnknown, ""},
      {"C:\\Music\\song.mp3", kSongMpeg, "C:\\Music\\song"},  // "/" is the separator here
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.path);
    CSong song;
    song.SetPath(c.path, kWav);
    EXPECT_EQ(song.kind, c.kind);
    EXPECT_EQ(song.title, c.title);
    EXPECT_EQ(song.path, c.kind == kSongMix ? std::string(kWav) : std::string(c.path));
  }
}

TEST(CSong, KindIsUnknownUntilAPathIsSet) {
  CSong song;
  EXPECT_EQ(song.kind, kSongUnknown);
  EXPECT_EQ(song.path, "");
  EXPECT_EQ(song.title, "");
}

TEST(CSong, MixTakesTheWavPathOfThatMoment) {
  CSong before;
  before.SetPath("/home/u/music.kvm");  // before the first song extraction
  EXPECT_EQ(before.path, "");
  EXPECT_EQ(before.kind, kSongMix);
  EXPECT_EQ(before.title, "music");
  CSong after;
  after.SetPath("/home/u/music.kvm", kWav);
  EXPECT_EQ(after.path, kWav);
  // Setting a new path replaces all three fields.
  after.SetPath("/home/u/other.mp3", kWav);
  EXPECT_EQ(after.path, "/home/u/other.mp3");
  EXPECT_EQ(after.kind, kSongMpeg);
  EXPECT_EQ(after.title, "other");
}

}  // namespace
