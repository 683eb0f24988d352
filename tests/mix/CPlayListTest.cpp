#include <gtest/gtest.h>

#include <functional>

#include "player/mix/CPlayList.h"
#include "player/mix/PlayListEngine.h"
#include "player/mix/PlayListHost.h"
#include "tests/support/MixFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

// Records every call in one log, so the order of host and engine calls shows.
struct CallLog {
  std::vector<std::string> calls;
};

// Only calls that change something are logged. The getters answer from public fields, which tests
// set directly without leaving a trace in the log.
class FakeHost : public PlayListHost {
 public:
  explicit FakeHost(CallLog& log) : log_(log) {}
  bool mixLoaded() const override { return mixLoadedFlag; }
  void SetMixLoaded(bool loaded) override {
    mixLoadedFlag = loaded;
    log_.calls.push_back(loaded ? "SetMixLoaded(1)" : "SetMixLoaded(0)");
  }
  int lastState() const override { return state; }
  std::string wavPath() const override { return wav; }
  bool LoadMix(const std::string& path) override {
    log_.calls.push_back("LoadMix(" + path + ")");
    // The call is logged before the hook runs, so anything the hook causes would appear after it
    // in the log.
    if (onLoadMix) onLoadMix();
    return true;
  }
  void StopMix() override { log_.calls.push_back("StopMix"); }

  bool mixLoadedFlag = false;
  int state = 0;
  std::string wav;
  std::function<void()> onLoadMix;

 private:
  CallLog& log_;
};

class FakeEngine : public PlayListEngine {
 public:
  explicit FakeEngine(CallLog& log) : log_(log) {}
  void OpenInput(const std::string& path) override {
    log_.calls.push_back("OpenInput(" + path + ")");
  }
  void Play() override { log_.calls.push_back("Play"); }

 private:
  CallLog& log_;
};

// The order of the members matters: the fakes keep references to the log, so it is declared before
// them, and the list is declared last so that it is destroyed while its host and engine still
// exist.
class PlayListTest : public ::testing::Test {
 protected:
  PlayListTest() : host(log), engine(log) {
    list.SetHost(&host);
    list.SetEngine(&engine);
  }
  // A real file in the private folder (AddSong only takes existing files).
  std::string Song(const std::string& name) { return mixtest::WriteBytes(dir / name, {1, 2, 3}); }
  // Hands over the calls since the last take and leaves the log empty, so each check covers just
  // the step before it.
  std::vector<std::string> TakeCalls() { return std::exchange(log.calls, {}); }

  TempFolder dir{"mix"};
  CallLog log;
  FakeHost host;
  FakeEngine engine;
  CPlayList list;
};

TEST_F(PlayListTest, MissingFilesAreNotAdded) {
  list.AddSong(dir / "absent.mp3");
  list.AddSong(dir.path());  // a folder is not a song
  list.AddSong("");
  EXPECT_EQ(list.songCount(), 0);
  EXPECT_EQ(list.added, 0);
  // On an empty list current is 0 as well, so this index alone does not say that there is a song.
  EXPECT_EQ(list.current, 0);
  EXPECT_TRUE(list.playOrder.empty());
}

TEST_F(PlayListTest, AddingWhileStoppedMakesTheNewSongCurrent) {
  const std::string a = Song("a.mp3"), b = Song("b.wav");
  list.AddSong(a);
  list.AddSong(b);
  EXPECT_EQ(list.added, 2);
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(list.CurrentPath(), b);
  EXPECT_EQ(list.songs[1]->title, "b");
  EXPECT_EQ(list.playOrder, (std::vector<unsigned>{0, 1}));
}

TEST_F(PlayListTest, CurrentFollowsTheStateAtEachAdd) {
  struct Case {
    int state;
    int current;
  };
  // Only playing (1) keeps the current song; paused and ended count as not playing.
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 0}, {2, 1}, {3, 1}}) {
    SCOPED_TRACE(c.state);
    list.ClearList();
    // The first song is added while stopped, which puts current at 0 in every case. Only the
    // second add runs under the tested state: it moves current to 1, or leaves it at 0 while
    // playing.
    host.state = 0;
    list.AddSong(Song("first.mp3"));
    host.state = c.state;
    list.AddSong(Song("second.mp3"));
    EXPECT_EQ(list.current, c.current);
    EXPECT_EQ(list.added, 2);
  }
}

TEST_F(PlayListTest, PathAtOutsideTheListIsEmpty) {
  // On an empty list even position 0 is outside; the same position becomes valid after the add
  // below.
  for (int position : {0, 1, -1, 100}) EXPECT_EQ(list.PathAt(position), "") << position;
  EXPECT_EQ(list.CurrentPath(), "");
  EXPECT_FALSE(list.CurrentIsMix());
  const std::string a = Song("a.mp3");
  list.AddSong(a);
  EXPECT_EQ(list.PathAt(0), a);
  for (int position : {1, -1, 100}) EXPECT_EQ(list.PathAt(position), "") << position;
}

TEST_F(PlayListTest, MixSongCarriesTheWavPath) {
  const std::string mix = Song("music.kvm");
  list.AddSong(mix);  // before the song was extracted
  host.wav = "/bundle/VuruZize.wav";
  list.AddSong(mix);  // again, once converted
  // The path was fixed when the song was added. Setting the host's WAV path later does not reach
  // back to the first entry, so the same file now gives two different paths.
  EXPECT_EQ(list.PathAt(0), "");
  EXPECT_EQ(list.PathAt(1), "/bundle/VuruZize.wav");
  EXPECT_TRUE(list.CurrentIsMix());
  EXPECT_EQ(list.songs[1]->title, "music");
}

TEST_F(PlayListTest, ClearListEmptiesEverything) {
  list.AddSong(Song("a.mp3"));
  list.AddSong(Song("b.mp3"));
  list.ClearList();
  EXPECT_EQ(list.songCount(), 0);
  EXPECT_EQ(list.added, 0);
  EXPECT_EQ(list.current, 0);
  EXPECT_TRUE(list.playOrder.empty());
  list.AddSong(Song("c.mp3"));
  // The numbering starts again: the order holds 0, not the 2 that would follow the two removed
  // songs.
  EXPECT_EQ(list.playOrder, (std::vector<unsigned>{0}));
}

TEST_F(PlayListTest, NextSongStartsTheNextAndWrapsWithoutStarting) {
  const std::string a = Song("a.mp3"), b = Song("b.wav"), c = Song("c.mp3");
  list.AddSong(a);
  host.state = 1;  // playing: a stays current
  list.AddSong(b);
  list.AddSong(c);
  ASSERT_EQ(list.current, 0);

  // Three calls take current from 0 to 1, to 2 and back to 0. The wrap opens its song like the
  // others but leaves out Play, so the list stops after one pass.
  list.NextSong();
  EXPECT_EQ(list.current, 1);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OpenInput(" + b + ")", "Play"}));
  list.NextSong();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OpenInput(" + c + ")", "Play"}));
  // After the last song: the first is opened and not started.
  list.NextSong();
  EXPECT_EQ(list.current, 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OpenInput(" + a + ")"}));
}

TEST_F(PlayListTest, NextSongClearsTheMixLoadedFlag) {
  list.AddSong(Song("a.mp3"));
  host.mixLoadedFlag = true;
  list.NextSong();
  EXPECT_FALSE(host.mixLoadedFlag);
  // The flag is cleared before the input is opened. With a single song the call wraps at once, so
  // an OpenInput without Play follows.
  EXPECT_EQ(TakeCalls().front(), "SetMixLoaded(0)");
  list.NextSong();  // flag already clear: not written again
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OpenInput(" + list.PathAt(0) + ")"}));
}

TEST_F(PlayListTest, NextSongOntoAMixLoadsItThenPlays) {
  const std::string a = Song("a.mp3"), mix = Song("music.kvm");
  host.wav = "/bundle/VuruZize.wav";
  list.AddSong(a);
  host.state = 1;
  list.AddSong(mix);
  // The main window's LoadMix empties and refills the list while it runs.
  host.onLoadMix = [&] {
    list.ClearList();
    list.AddSong(mix);
    list.AddSong(mix);
  };
  list.NextSong();
  // A mix goes to the host by its WAV path and not to OpenInput; Play follows once the load has
  // returned.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"LoadMix(/bundle/VuruZize.wav)", "Play"}));
  EXPECT_EQ(list.songCount(), 2);
}

TEST_F(PlayListTest, WrappingOntoAMixStopsItAndReopensThePreviousInput) {
  host.wav = "/bundle/VuruZize.wav";
  list.AddSong(Song("music.kvm"));
  host.state = 1;
  list.AddSong(Song("b.mp3"));
  // Set by hand, because the second add was made while playing and left current at 0. The next
  // step then goes past the end and lands on the mix.
  list.current = 1;
  list.NextSong();
  EXPECT_EQ(list.current, 0);
  // Although the mix has a WAV path, the wrap opens an empty one and neither loads nor plays the
  // mix.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"StopMix", "OpenInput()"}));
}

TEST_F(PlayListTest, EmptyListWrapsAtOnce) {
  list.NextSong();
  EXPECT_EQ(list.current, 0);
  // Nothing to open: the path is empty, which reopens the previous input.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"OpenInput()"}));
}

TEST(CPlayList, WorksWithoutCollaborators) {
  TempFolder dir{"mix"};
  CPlayList list;
  list.AddSong(mixtest::WriteBytes(dir / "a.mp3", {1}));
  list.AddSong(mixtest::WriteBytes(dir / "m.kvm", {1}));
  EXPECT_EQ(list.current, 1);     // no host: not playing
  EXPECT_EQ(list.PathAt(1), "");  // no host: no WAV path yet
  // With no host and no engine the list still moves: from 1 the first call wraps to 0 and the
  // second goes on to 1, the mix with an empty path.
  list.NextSong();
  list.NextSong();
  EXPECT_EQ(list.current, 1);
}

}  // namespace
