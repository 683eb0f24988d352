// The main window in the desktop's media controls, on a private session bus
// (each case a process of its own under dbus-run-session): what a media panel
// calls reaches the real window headless and runs the buttons' own handlers
// under the buttons' rules, and what it reads and hears follows the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/ImageFile.h"
#include "player/shell/MediaControls.h"
#include "player/skin/RegionFromBitmap.h"
#include "tests/shell/PlayingWindow.h"
#include "tests/support/BusClient.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/PrivateSessionBus.h"

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] const bool kOnPrivateBus = PrivateSessionBus::Enter();

class MediaControlsTest : public PlayingWindowTest {
 protected:
  CDtPlayerDlg& OpenOnBus() {
    CDtPlayerDlg& d = Open();
    EXPECT_TRUE(client_.connected());
    EXPECT_TRUE(PumpUntil([&] { return client_.NameHasOwner(BusClient::kPlayerBusName); }));
    EXPECT_TRUE(client_.WatchProperties());
    return d;
  }
  // A call's request is queued, and its message posted, before the reply
  // comes back: one turn of the loop runs it.
  std::string Call(const char* interface, const char* member,
                   const BusClient::Arguments& args = {}) {
    const std::string error = client_.Call(interface, member, args).error;
    PumpMessages(false);
    return error;
  }
  std::string Player(const char* member) { return Call(BusClient::kPlayer, member); }
  std::string OpenUri(const std::string& uri) {
    return Call(BusClient::kPlayer, "OpenUri", [&](DBusMessageIter* it) {
      const char* s = uri.c_str();
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
    });
  }
  // Waits for a PropertiesChanged that says `name` now has a value `want`
  // takes, pumping the window meanwhile.
  bool Hears(const std::string& name, const std::function<bool(const BusValue&)>& want) {
    bool heard = false;
    return PumpUntil([&] {
      for (const auto& signal : client_.TakeSignals(0)) {
        auto it = signal.find(name);
        heard = heard || (it != signal.end() && want(it->second));
      }
      return heard;
    });
  }
  bool HearsStatus(const std::string& status) {
    return Hears("PlaybackStatus", [&](const BusValue& v) { return v.s == status; });
  }
  bool HearsVolume(double volume) {
    return Hears("Volume", [&](const BusValue& v) { return std::abs(v.d - volume) < 1e-9; });
  }
  // A mix playing, loaded the way OpenUri loads it.
  CDtPlayerDlg& Playing(const std::string& name = "my mix.kvm") {
    CDtPlayerDlg& d = OpenOnBus();
    EXPECT_EQ(OpenUri(MediaControls::FileUrlOf(Mix(name))), "");
    EXPECT_TRUE(EngineStateIs(AudioEngine::kPlaying));
    EXPECT_TRUE(HearsStatus("Playing"));
    return d;
  }

  BusClient client_;
};

TEST_F(MediaControlsTest, TheWindowAppearsOnTheBusWithNothingToPlay) {
  CDtPlayerDlg& d = OpenOnBus();
  const BusClient::Reply xml = client_.Call("org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_EQ(xml.values.size(), 1u);
  EXPECT_NE(xml.values[0].s.find("org.mpris.MediaPlayer2.Player"), std::string::npos);
  PumpMessages(false);
  std::map<std::string, BusValue> all = client_.GetAll(BusClient::kPlayer);
  EXPECT_EQ(all["PlaybackStatus"].s, "Stopped");
  EXPECT_EQ(all["Metadata"].fields["mpris:trackid"].s, "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_FALSE(all["CanPlay"].b) << "PLAY is disabled";
  EXPECT_FALSE(all["CanPause"].b);
  EXPECT_FALSE(all["CanSeek"].b);
  EXPECT_FALSE(all["CanGoNext"].b);
  EXPECT_TRUE(all["CanControl"].b);
  EXPECT_DOUBLE_EQ(all["Volume"].d, (100 - d.volSlider.pos()) / 100.0);
  EXPECT_EQ(client_.Get(BusClient::kRoot, "Identity")->s, "Tunebox");
  // The installed menu entry (data/tunebox.desktop.in) and the type of a mix.
  EXPECT_EQ(client_.Get(BusClient::kRoot, "DesktopEntry")->s, "tunebox");
  const std::optional<BusValue> types = client_.Get(BusClient::kRoot, "SupportedMimeTypes");
  ASSERT_TRUE(types && types->items.size() == 1u);
  EXPECT_EQ(types->items[0].s, "application/x-tunebox-mix");
  // Transport requests find their buttons disabled: nothing happens.
  for (const char* member : {"Play", "PlayPause", "Pause", "Stop", "Next"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(Player(member), "");
    EXPECT_EQ(d.player->lastState, AudioEngine::kStopped);
    EXPECT_FALSE(theApp.mixLoaded);
    EXPECT_FALSE(d.FindButton("PAUSE")->latched);
    EXPECT_TRUE(d.FindButton("OPEN")->enabled()) << "STOP's handler did not run";
  }
}

TEST_F(MediaControlsTest, OpenUriIsOpenAndTheTrackIsTheMix) {
  CDtPlayerDlg& d = OpenOnBus();
  EXPECT_EQ(OpenUri("file:///nonexistent/notes.txt"), "");
  EXPECT_FALSE(theApp.mixLoaded);
  const std::string path = Mix("my mix.kvm");
  ASSERT_EQ(OpenUri(MediaControls::FileUrlOf(path)), "");
  EXPECT_EQ(d.mix->mixPath, path);
  ASSERT_TRUE(EngineStateIs(AudioEngine::kPlaying));
  ASSERT_TRUE(HearsStatus("Playing"));
  PumpMessages(false);
  std::map<std::string, BusValue> meta = client_.Get(BusClient::kPlayer, "Metadata")->fields;
  EXPECT_EQ(meta["mpris:trackid"].s.rfind(MediaControls::kTrackPrefix, 0), 0u);
  EXPECT_EQ(meta["xesam:title"].s, "my mix");
  // The demo's song is 40 seconds; the converted WAV says how long exactly.
  EXPECT_GT(meta["mpris:length"].i, 39500000);
  EXPECT_LE(meta["mpris:length"].i, 40500000);
  EXPECT_TRUE(client_.Get(BusClient::kPlayer, "CanPlay")->b);
  EXPECT_TRUE(client_.Get(BusClient::kPlayer, "CanPause")->b);
  EXPECT_FALSE(client_.Get(BusClient::kPlayer, "CanSeek")->b) << "a mix cannot be seeked";
  // The cover art is the face of the mix's skin, holes transparent.
  const std::string url = meta["mpris:artUrl"].s;
  const std::string art = MediaControls::PathOfFileUrl(url);
  ASSERT_FALSE(art.empty()) << url;
  EXPECT_EQ(fs::path(art).parent_path(), fs::path(scratch_ / "cache/tunebox"));
  Result<Surface> got = ImageFile::Load(art);
  ASSERT_TRUE(got);
  const Surface& face = d.skinBitmap;
  Surface want = Surface::Create(face.width(), face.height()).take();
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      const uint32_t rgb = face.RowFromTop(y)[x] & 0xFFFFFF;
      want.RowFromTop(y)[x] = rgb == kSkinTransparentKey ? 0 : (rgb | 0xFF000000u);
    }
  Surface shown = got.take();
  // Transparent pixels carry no colour worth comparing.
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if ((shown.RowFromTop(y)[x] >> 24) == 0) shown.RowFromTop(y)[x] = 0;
  ExpectSamePixels(shown, want, "cover art");
  // One file per face shown while on the bus: Marzet's, then the mix's skin's.
  // (The song's working files share the folder.)
  const auto faces = [&] {
    return std::count_if(
        fs::directory_iterator(scratch_ / "cache/tunebox"), fs::directory_iterator(),
        [](const fs::directory_entry& e) { return e.path().extension() == ".png"; });
  };
  EXPECT_EQ(faces(), 2);
  // The same face again is the same file.
  const auto written = fs::last_write_time(art);
  d.media()->SkinChanged();
  PumpMessages(false);
  EXPECT_EQ(faces(), 2);
  EXPECT_EQ(fs::last_write_time(art), written);
  EXPECT_EQ(client_.Get(BusClient::kPlayer, "Metadata")->fields["mpris:artUrl"].s, url);
}

TEST_F(MediaControlsTest, PlayAndPauseRunTheButtonsOnlyWhereTheyWouldAct) {
  CDtPlayerDlg& d = Playing();
  CPlayerButton& pause = *d.FindButton("PAUSE");
  struct Step {
    const char* member;
    int state;  // the engine's state afterwards
    bool latched;
  };
  const std::vector<Step> steps = {
      {"Play", AudioEngine::kPlaying, false},  // playing already: PLAY would pause
      {"PlayPause", AudioEngine::kPaused, true},
      {"Pause", AudioEngine::kPaused, true},  // paused already: PAUSE would resume
      {"Play", AudioEngine::kPlaying, false},
      {"Pause", AudioEngine::kPaused, true},
      {"PlayPause", AudioEngine::kPlaying, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.member);
    const int before = d.player->lastState;
    ASSERT_EQ(Player(step.member), "");
    ASSERT_TRUE(EngineStateIs(step.state));
    EXPECT_EQ(pause.latched, step.latched);
    EXPECT_EQ(d.volSlider.visible(), !step.latched) << "the buttons' volume rules";
    EXPECT_EQ(d.TimerOn(), !step.latched) << "the animation follows the song";
    if (step.state != before) {
      EXPECT_TRUE(HearsStatus(step.state == AudioEngine::kPlaying ? "Playing" : "Paused"));
    }
  }
  // While a modal run holds the window no click reaches PAUSE: nor does this.
  WindowSystem::Get().BeginModal(nullptr);
  EXPECT_EQ(Player("PlayPause"), "");
  EXPECT_EQ(Player("Stop"), "");
  WindowSystem::Get().EndModal();
  EXPECT_FALSE(pause.latched);
  EXPECT_TRUE(theApp.mixLoaded);
  EXPECT_EQ(d.player->lastState, AudioEngine::kPlaying);
}

TEST_F(MediaControlsTest, VolumeGoesThroughTheSlidersRulesMuteIncluded) {
  CDtPlayerDlg& d = Playing();
  ASSERT_EQ(client_.SetVolume(0.3), "");
  PumpMessages(false);
  EXPECT_EQ(d.volSlider.pos(), 70) << "top is loud";
  EXPECT_EQ(d.savedVolume(), 70);
  EXPECT_TRUE(HearsVolume(0.3));
  // Muted, the player is silent and the slider is gone: setting does nothing.
  WindowSystem::Get().InjectClick(*d.FindButton("MUTE"), {2, 2});
  ASSERT_TRUE(d.muted());
  EXPECT_TRUE(HearsVolume(0.0));
  ASSERT_EQ(client_.SetVolume(0.9), "");
  PumpMessages(false);
  EXPECT_EQ(d.volSlider.pos(), 70);
  EXPECT_TRUE(d.muted());
  EXPECT_DOUBLE_EQ(client_.Get(BusClient::kPlayer, "Volume")->d, 0.0);
  WindowSystem::Get().InjectClick(*d.FindButton("MUTE"), {2, 2});
  EXPECT_TRUE(HearsVolume(0.3));
  // Paused, the slider is hidden too: no volume change either.
  ASSERT_EQ(Player("Pause"), "");
  ASSERT_TRUE(EngineStateIs(AudioEngine::kPaused));
  ASSERT_EQ(client_.SetVolume(1.0), "");
  PumpMessages(false);
  EXPECT_EQ(d.volSlider.pos(), 70);
}

TEST_F(MediaControlsTest, StopIsTheStopButton) {
  CDtPlayerDlg& d = Playing();
  ASSERT_EQ(Player("Stop"), "");
  EXPECT_FALSE(theApp.mixLoaded);
  ASSERT_TRUE(EngineStateIs(AudioEngine::kStopped));
  for (const char* name : {"PLAY", "PAUSE", "STOP", "MIN", "EQ", "OPT", "MUTE", "VIS"})
    EXPECT_FALSE(d.FindButton(name)->enabled()) << name;
  EXPECT_TRUE(d.FindButton("EXIT")->enabled());
  EXPECT_TRUE(HearsStatus("Stopped"));
  PumpMessages(false);
  std::map<std::string, BusValue> all = client_.GetAll(BusClient::kPlayer);
  EXPECT_EQ(all["Metadata"].fields["mpris:trackid"].s, "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_FALSE(all["CanPlay"].b);
  // OPEN stays as the mix left it (disabled): OpenUri cannot load another,
  // and the window says so (a second copy's hand-over comes this way).
  std::vector<std::string> said;
  CDtPlayerApp::SetMessageBoxHook(
      [&](const std::string& text, const std::string&) { said.push_back(text); });
  const std::string other = Mix("other.kvm");
  EXPECT_EQ(OpenUri(MediaControls::FileUrlOf(other)), "");
  PumpMessages(false);
  CDtPlayerApp::SetMessageBoxHook(nullptr);
  EXPECT_FALSE(theApp.mixLoaded);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], std::string(MediaControls::kMixPlayingText) + "\n" + other);
}

TEST_F(MediaControlsTest, RaiseBringsTheWindowBackAndQuitIsExit) {
  CDtPlayerDlg& d = OpenOnBus();
  d.Minimize();
  WindowSystem::Get().SetActiveWindow(nullptr);
  ASSERT_EQ(Call(BusClient::kRoot, "Raise"), "");
  EXPECT_FALSE(d.minimized());
  EXPECT_EQ(Window::GetActiveWindow(), &d);
  // Held by a modal run, EXIT cannot be clicked: Quit waits for nothing and
  // does nothing.
  WindowSystem::Get().BeginModal(nullptr);
  ASSERT_EQ(Call(BusClient::kRoot, "Quit"), "");
  WindowSystem::Get().EndModal();
  EXPECT_TRUE(d.created());
  ASSERT_EQ(Call(BusClient::kRoot, "Quit"), "");
  EXPECT_FALSE(d.created()) << "EXIT ended the window";
  EXPECT_EQ(d.media(), nullptr);
  EXPECT_FALSE(client_.NameHasOwner(BusClient::kPlayerBusName)) << "and left the bus with it";
}

TEST(MediaControlsUrlTest, FileUrlsBothWays) {
  struct Case {
    std::string path;
    std::string url;
  };
  for (const Case& c :
       std::vector<Case>{{"/music/a.kvm", "file:///music/a.kvm"},
                         {"/m/my mix #1.kvm", "file:///m/my%20mix%20%231.kvm"},
                         {"/m/\xC3\xA9t\xC3\xA9.kvm", "file:///m/%C3%A9t%C3%A9.kvm"}}) {
    EXPECT_EQ(MediaControls::FileUrlOf(c.path), c.url);
    EXPECT_EQ(MediaControls::PathOfFileUrl(c.url), c.path);
  }
  for (const char* bad : {"http://host/a.kvm", "file://otherhost/a.kvm", "file:///a%2",
                          "file:///a%zz", "file:///a%00b", "file:", "/plain/path"})
    EXPECT_EQ(MediaControls::PathOfFileUrl(bad), "") << bad;
  EXPECT_EQ(MediaControls::PathOfFileUrl("file://localhost/m/a.kvm"), "/m/a.kvm");
}

}  // namespace
