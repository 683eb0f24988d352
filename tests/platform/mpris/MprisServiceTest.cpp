// The MPRIS service on a private session bus (each case a process of its own
// under dbus-run-session), seen through a client of our own as the desktop's
// media panel sees it: introspection, properties, methods, signals, and no
// bus or a bus that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/mpris/MprisClient.h"
#include "platform/mpris/MprisObject.h"
#include "platform/mpris/MprisService.h"
#include "tests/support/BusClient.h"
#include "tests/support/BusDaemon.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TaskNames.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

// The initializer runs at namespace scope, before main starts the tests, so the process is already
// on its own bus when a fixture builds its BusClient. Nothing reads the constant; it exists for
// the call.
[[maybe_unused]] const bool kOnPrivateBus = PrivateSessionBus::Enter();

// What the service tells about its player. PropertiesFollowThePublishedState expects these strings
// back as Identity, DesktopEntry and the single entry of SupportedMimeTypes, so a change here must
// be made there too.
const MprisPlayerInfo kPlayer{"Tunebox", "tunebox", {"application/x-tunebox-mix"}};

// Sets an environment variable (or removes it) for the scope.
class Env {
 public:
  // A null value removes the variable. The old value is copied before the change, since the
  // pointer getenv returns may dangle or show new text once setenv has run.
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the old value, or removes the variable if it was not set, so unset and set-but-empty
  // stay distinct. The tests declare their Env objects before a service of their own, so that
  // service is destroyed while the changed environment still holds.
  ~Env() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The sample state the tests start from: a track of 40 s at 1 s, since MPRIS counts in
// microseconds. Seeking, next and previous are not set here, and the tests rely on their defaults
// being false.
MprisState Playing() {
  MprisState s;
  s.status = MprisStatus::kPlaying;
  s.trackId = "/org/mpris/MediaPlayer2/tunebox/mix1";
  s.title = "demo";
  s.lengthUs = 40000000;
  s.artUrl = "file:///tmp/face.png";
  s.positionUs = 1000000;
  s.volume = 0.75;
  s.canPlay = s.canPause = true;
  return s;
}

// Runs one service and one client against the suite's bus. A test calls Start() first; until then
// service_ is empty, which leaves the client connected before the service exists.
class ServiceTest : public ::testing::Test {
 protected:
  void Start() {
    service_.emplace("tunebox", kPlayer, [this] { ++notified_; });
    ASSERT_TRUE(WaitUntil([&] { return service_->phase() != MprisService::Phase::kStarting; }));
    ASSERT_EQ(service_->phase(), MprisService::Phase::kServing) << service_->problem();
    ASSERT_TRUE(client_.connected());
    // Subscribed before any test publishes, so the signal of the first Publish cannot slip by.
    ASSERT_TRUE(client_.WatchProperties());
  }
  // Publishes and waits for the signal that says the bus thread took it.
  void PublishAndSee(const MprisState& state) {
    // Only for a state that changes a signalled property: publishing an equal state, or one with
    // just a new position, sends no signal and the wait would fail.
    service_->Publish(state);
    std::vector<std::map<std::string, BusValue>> seen;
    ASSERT_TRUE(WaitUntil([&] {
      for (auto& s : client_.TakeSignals(1)) seen.push_back(s);
      return !seen.empty();
    }));
  }

  BusClient client_;
  // Counted by the service's callback, which can run on another thread than the test, hence
  // atomic.
  std::atomic<int> notified_{0};
  // Declared last so that it is destroyed first: its callback writes to notified_, which has to
  // outlive it.
  std::optional<MprisService> service_;
};

TEST_F(ServiceTest, TheBusThreadIsNamedAndGoesWithTheService) {
  Start();
  EXPECT_EQ(TaskNames::Count("tb-mpris"), 1) << TaskNames::Describe();
  // The count is taken right after the reset with no wait, so the thread must have ended by the
  // time the destructor returns.
  service_.reset();
  EXPECT_EQ(TaskNames::Count("tb-mpris"), 0) << TaskNames::Describe();
}

TEST_F(ServiceTest, IntrospectionNamesWhatTheObjectAnswers) {
  Start();
  const BusClient::Reply r = client_.Call("org.freedesktop.DBus.Introspectable", "Introspect");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.values.size(), 1u);
  const std::string xml = r.values[0].s;
  for (const char* interface : {"org.mpris.MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                                "org.freedesktop.DBus.Properties"})
    EXPECT_NE(xml.find(std::string("<interface name=\"") + interface + "\">"), std::string::npos)
        << interface;
  // Every property it lists answers Get with a value of the listed type.
  const std::regex property("<property name=\"(\\w+)\" type=\"([^\"]+)\"");
  int properties = 0;
  // Where the player interface begins. A property matched before this offset is asked for on the
  // root interface, one after it on the player interface.
  size_t rootEnd = xml.find("<interface name=\"org.mpris.MediaPlayer2.Player\">");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), property);
       it != std::sregex_iterator(); ++it) {
    ++properties;
    const std::string name = (*it)[1], type = (*it)[2];
    const bool root = static_cast<size_t>(it->position()) < rootEnd;
    const std::optional<BusValue> v =
        client_.Get(root ? BusClient::kRoot : BusClient::kPlayer, name);
    ASSERT_TRUE(v) << name;
    // Only the first character of the signature is compared, so an array of strings, "as", and a
    // dictionary, "a{sv}", both count as 'a'.
    EXPECT_EQ(v->type, type[0]) << name;
  }
  // Adding or dropping a property in the XML means changing this count, which also catches a
  // pattern that matches nothing and so checks nothing.
  EXPECT_EQ(properties, 20);
  // And every method it lists is there (none answers "unknown method").
  const std::regex method("<method name=\"(\\w+)\"");
  // The search begins 400 characters ahead of the player interface, to take in the end of the text
  // before it as well.
  for (auto it = std::sregex_iterator(xml.begin() + rootEnd - 400, xml.end(), method);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    if (name == "Quit" || name == "Seek" || name == "SetPosition" || name == "OpenUri") continue;
    EXPECT_NE(client_.Call("", name).error, "org.freedesktop.DBus.Error.UnknownMethod") << name;
  }
}

TEST_F(ServiceTest, PropertiesFollowThePublishedState) {
  Start();
  // Before anything is published: stopped, no track.
  std::map<std::string, BusValue> all = client_.GetAll(BusClient::kPlayer);
  // Looking up with [] adds an empty value for a missing property, so its absence shows as a
  // failed comparison rather than an exception.
  EXPECT_EQ(all["PlaybackStatus"].s, "Stopped");
  EXPECT_EQ(all["Metadata"].fields.size(), 1u);
  EXPECT_EQ(all["Metadata"].fields["mpris:trackid"].s, MprisObject::kNoTrack);
  // Without a track the metadata still holds an id, and it has to travel as an object path, not as
  // a plain string.
  EXPECT_EQ(all["Metadata"].fields["mpris:trackid"].type, DBUS_TYPE_OBJECT_PATH);

  PublishAndSee(Playing());
  all = client_.GetAll(BusClient::kPlayer);
  EXPECT_EQ(all["PlaybackStatus"].s, "Playing");
  // Refers into all, so it must not be used once all is assigned again below.
  std::map<std::string, BusValue>& meta = all["Metadata"].fields;
  EXPECT_EQ(meta["mpris:trackid"].s, "/org/mpris/MediaPlayer2/tunebox/mix1");
  EXPECT_EQ(meta["xesam:title"].s, "demo");
  EXPECT_EQ(meta["mpris:length"].type, DBUS_TYPE_INT64);
  EXPECT_EQ(meta["mpris:length"].i, 40000000);
  EXPECT_EQ(meta["mpris:artUrl"].s, "file:///tmp/face.png");
  EXPECT_EQ(all["Position"].i, 1000000);
  EXPECT_DOUBLE_EQ(all["Volume"].d, 0.75);
  EXPECT_TRUE(all["CanPlay"].b);
  EXPECT_TRUE(all["CanPause"].b);
  // Playing() leaves these three abilities unset, so they show the defaults; CanControl and Rate
  // below have no counterpart in the states published here.
  EXPECT_FALSE(all["CanSeek"].b);
  EXPECT_FALSE(all["CanGoNext"].b);
  EXPECT_FALSE(all["CanGoPrevious"].b);
  EXPECT_TRUE(all["CanControl"].b);
  EXPECT_DOUBLE_EQ(all["Rate"].d, 1.0);

  MprisState paused = Playing();
  paused.status = MprisStatus::kPaused;
  paused.lengthUs = 0;  // unknown: left out
  paused.artUrl.clear();
  PublishAndSee(paused);
  all = client_.GetAll(BusClient::kPlayer);
  EXPECT_EQ(all["PlaybackStatus"].s, "Paused");
  EXPECT_EQ(all["Metadata"].fields.count("mpris:length"), 0u);
  EXPECT_EQ(all["Metadata"].fields.count("mpris:artUrl"), 0u);

  const std::map<std::string, BusValue> root = client_.GetAll(BusClient::kRoot);
  EXPECT_EQ(root.at("Identity").s, "Tunebox");
  EXPECT_TRUE(root.at("CanQuit").b);
  EXPECT_TRUE(root.at("CanRaise").b);
  EXPECT_FALSE(root.at("HasTrackList").b);
  ASSERT_EQ(root.at("SupportedUriSchemes").items.size(), 1u);
  EXPECT_EQ(root.at("SupportedUriSchemes").items[0].s, "file");
  // The desktop's shell finds the player's icon and name through these.
  EXPECT_EQ(root.at("DesktopEntry").s, "tunebox");
  ASSERT_EQ(root.at("SupportedMimeTypes").items.size(), 1u);
  EXPECT_EQ(root.at("SupportedMimeTypes").items[0].s, "application/x-tunebox-mix");
  EXPECT_EQ(client_
                .Call("org.freedesktop.DBus.Properties", "GetAll",
                      [](DBusMessageIter* it) {
                        // libdbus takes the address of the value, which for a string is the
                        // address of the char pointer.
                        const char* s = "org.example.Nothing";
                        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
                      })
                .error,
            "org.freedesktop.DBus.Error.UnknownInterface");
}

TEST_F(ServiceTest, CallsBecomeCommandsAndTheRestDoNothing) {
  Start();
  using Kind = MprisCommand::Kind;
  auto string = [](const char* s) {
    return [s](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s); };
  };
  auto int64 = [](dbus_int64_t v) {
    return [v](DBusMessageIter* it) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT64, &v); };
  };
  struct Case {
    const char* interface;
    const char* member;
    BusClient::Arguments args;
    std::optional<MprisCommand> command;
    std::string error;
  };
  // Nothing has been published, so the abilities stand at their defaults. Play and Pause are
  // queued all the same, while Next, Previous and Seek are answered without an error and queue
  // nothing. OpenUri passes its URI on with the %20 undecoded and refuses the https scheme.
  const std::vector<Case> cases = {
      {BusClient::kRoot, "Raise", {}, MprisCommand{Kind::kRaise, 0, {}}, ""},
      {BusClient::kRoot, "Quit", {}, MprisCommand{Kind::kQuit, 0, {}}, ""},
      {BusClient::kPlayer, "Play", {}, MprisCommand{Kind::kPlay, 0, {}}, ""},
      {BusClient::kPlayer, "Pause", {}, MprisCommand{Kind::kPause, 0, {}}, ""},
      {BusClient::kPlayer, "PlayPause", {}, MprisCommand{Kind::kPlayPause, 0, {}}, ""},
      {BusClient::kPlayer, "Stop", {}, MprisCommand{Kind::kStop, 0, {}}, ""},
      {"", "PlayPause", {}, MprisCommand{Kind::kPlayPause, 0, {}}, ""},
      {BusClient::kPlayer, "OpenUri", string("file:///music/a%20b.kvm"),
       MprisCommand{Kind::kOpenUri, 0, "file:///music/a%20b.kvm"}, ""},
      {BusClient::kPlayer, "Next", {}, std::nullopt, ""},
      {BusClient::kPlayer, "Previous", {}, std::nullopt, ""},
      {BusClient::kPlayer, "Seek", int64(5000000), std::nullopt, ""},
      {BusClient::kPlayer, "OpenUri", string("https://example.org/a.kvm"), std::nullopt,
       "org.freedesktop.DBus.Error.NotSupported"},
      {BusClient::kPlayer, "OpenUri", {}, std::nullopt, "org.freedesktop.DBus.Error.InvalidArgs"},
      {BusClient::kPlayer, "Play", string("x"), std::nullopt,
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {BusClient::kPlayer, "Seek", {}, std::nullopt, "org.freedesktop.DBus.Error.InvalidArgs"},
      {BusClient::kPlayer, "Shuffle", {}, std::nullopt, "org.freedesktop.DBus.Error.UnknownMethod"},
      {"org.example.Other", "Play", {}, std::nullopt, "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interface) + "." + c.member);
    const int before = notified_.load();
    EXPECT_EQ(client_.Call(c.interface, c.member, c.args).error, c.error);
    // Taken without waiting: the command has to be in the queue before the reply goes out. Taking
    // also empties the queue, so the next case sees only its own command.
    const std::vector<MprisCommand> got = service_->TakeCommands();
    if (c.command) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], *c.command);
      EXPECT_GT(notified_.load(), before) << "the program was told";
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

// While the interface thread takes nothing, calls pile up only to the
// queue's bound, and a repeated request waits once.
TEST_F(ServiceTest, RequestsWaitingForTheProgramAreBounded) {
  Start();
  // i % 3 is 0 for the first call, so Stop is queued ahead of PlayPause. The 100 Stops and 200
  // PlayPauses shrink to one of each, in the order they first came.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(client_.Call(BusClient::kPlayer, i % 3 ? "PlayPause" : "Stop", {}).error, "");
  }
  using Kind = MprisCommand::Kind;
  EXPECT_EQ(service_->TakeCommands(),
            (std::vector<MprisCommand>{MprisCommand{Kind::kStop, 0, {}},
                                       MprisCommand{Kind::kPlayPause, 0, {}}}));
}

TEST_F(ServiceTest, VolumeIsTheOnlyPropertyThatCanBeSet) {
  Start();
  struct Case {
    double volume;
    double queued;
  };
  // Volumes outside 0 to 1 are clamped rather than refused: -0.3 is queued as 0 and 1.7 as 1.
  for (const Case& c : std::vector<Case>{{0.5, 0.5}, {-0.3, 0.0}, {1.7, 1.0}, {0.0, 0.0}}) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(client_.SetVolume(c.volume), "");
    const std::vector<MprisCommand> got = service_->TakeCommands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, MprisCommand::Kind::kSetVolume);
    EXPECT_DOUBLE_EQ(got[0].volume, c.queued);
  }
  // Sends a Properties.Set of interface name, property name and a variant, and returns the error
  // name. value must point to what libdbus expects for the type, so for a string to a char
  // pointer.
  auto set = [&](const char* interface, const char* name, int type, const void* value) {
    return client_
        .Call("org.freedesktop.DBus.Properties", "Set",
              [&](DBusMessageIter* it) {
                dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &interface);
                dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &name);
                const char signature[2] = {static_cast<char>(type), 0};
                DBusMessageIter v;
                dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &v);
                dbus_message_iter_append_basic(&v, type, value);
                dbus_message_iter_close_container(it, &v);
              })
        .error;
  };
  const double rate = 2.0;
  const char* text = "loud";
  const dbus_bool_t yes = TRUE;
  EXPECT_EQ(set(BusClient::kPlayer, "Volume", DBUS_TYPE_STRING, &text),
            "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(set(BusClient::kPlayer, "Rate", DBUS_TYPE_DOUBLE, &rate),
            "org.freedesktop.DBus.Error.PropertyReadOnly");
  EXPECT_EQ(set(BusClient::kRoot, "CanQuit", DBUS_TYPE_BOOLEAN, &yes),
            "org.freedesktop.DBus.Error.PropertyReadOnly");
  EXPECT_EQ(set(BusClient::kPlayer, "Loudness", DBUS_TYPE_DOUBLE, &rate),
            "org.freedesktop.DBus.Error.UnknownProperty");
  EXPECT_TRUE(service_->TakeCommands().empty());
}

TEST_F(ServiceTest, SignalsCarryExactlyWhatChanged) {
  Start();
  // Carried from step to step, so a step's set names the difference from the step before.
  // "stopped" lacks Volume because "muted" has already brought it to the default.
  MprisState s;
  struct Step {
    const char* name;
    std::function<void(MprisState&)> change;
    std::set<std::string> signalled;  // empty: no signal
  };
  const std::vector<Step> steps = {
      {"a track plays",
       [](MprisState& m) { m = Playing(); },
       {"PlaybackStatus", "Metadata", "Volume", "CanPlay", "CanPause"}},
      {"only the position moves", [](MprisState& m) { m.positionUs += 500000; }, {}},
      {"paused", [](MprisState& m) { m.status = MprisStatus::kPaused; }, {"PlaybackStatus"}},
      {"muted", [](MprisState& m) { m.volume = 0; }, {"Volume"}},
      {"the art arrives", [](MprisState& m) { m.artUrl = "file:///x.png"; }, {"Metadata"}},
      {"nothing at all", [](MprisState&) {}, {}},
      {"stopped",
       [](MprisState& m) { m = MprisState{}; },
       {"PlaybackStatus", "Metadata", "CanPlay", "CanPause"}},
  };
  // Each step is followed by a marker change (CanSeek), so a step that must
  // not signal is seen not to: the next signal is the marker's alone.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(s);
    service_->Publish(s);
    // Works as a marker only if it differs from the last state signalled. "stopped" resets canSeek
    // to false, which it already is after six toggles; after an odd number, the reset and the
    // marker could cancel out when the two publishes merge, and the wait would run out.
    s.canSeek = !s.canSeek;
    service_->Publish(s);
    std::vector<std::map<std::string, BusValue>> seen;
    ASSERT_TRUE(WaitUntil([&] {
      for (auto& got : client_.TakeSignals(1)) seen.push_back(got);
      return !seen.empty() && seen.back().count("CanSeek");
    }));
    // The two publishes may reach the bus thread as one, the newest winning.
    std::set<std::string> keys;
    // Joining the keys of all the signals gives the same set whether the step and its marker came
    // as one signal or two.
    for (const auto& signal : seen)
      for (const auto& [key, value] : signal) keys.insert(key);
    std::set<std::string> want = step.signalled;
    want.insert("CanSeek");
    EXPECT_EQ(keys, want);
    if (step.signalled.count("PlaybackStatus")) {
      const std::string status = seen.front().count("PlaybackStatus")
                                     ? seen.front().at("PlaybackStatus").s
                                     : seen.back().at("PlaybackStatus").s;
      EXPECT_EQ(status, s.status == MprisStatus::kStopped  ? "Stopped"
                        : s.status == MprisStatus::kPaused ? "Paused"
                                                           : "Playing");
    }
  }
}

// While playing the position moves several times a second; no property
// signals it, so those publishes wake nobody, yet a call still answers with
// the newest position.
TEST_F(ServiceTest, AMovedPositionWakesNobodyAndIsAnsweredAtOnce) {
  Start();
  MprisState s = Playing();
  PublishAndSee(s);
  // Read only after the signal for the first state has come, so the wakeup for that publish is
  // already in the count.
  const uint64_t woken = service_->wakeups();
  for (int64_t at : {2000000, 2125000, 2250000}) {
    s.positionUs = at;
    service_->Publish(s);
    // No wait between Publish and the call: the answer must come from the state as just published,
    // not from one the bus thread picked up earlier. These calls do not add to wakeups() either.
    EXPECT_EQ(client_.GetAll(BusClient::kPlayer)["Position"].i, at);
  }
  EXPECT_EQ(service_->wakeups(), woken);
  // Any other change wakes the bus thread, which signals it.
  s.status = MprisStatus::kPaused;
  PublishAndSee(s);
  EXPECT_EQ(service_->wakeups(), woken + 1);
}

TEST_F(ServiceTest, ASecondPlayerDoesNotTakeTheName) {
  Start();
  MprisService second("tunebox", kPlayer, [] {});
  ASSERT_TRUE(WaitUntil([&] { return second.phase() != MprisService::Phase::kStarting; }));
  EXPECT_EQ(second.phase(), MprisService::Phase::kAbsent);
  EXPECT_NE(second.problem().find("org.mpris.MediaPlayer2.tunebox is taken"), std::string::npos)
      << second.problem();
  EXPECT_EQ(client_.Get(BusClient::kRoot, "Identity")->s, "Tunebox") << "the first still answers";
}

TEST(ServiceWithoutBusTest, NoSessionBusIsSaidAndNothingRuns) {
  // An empty runtime folder, so that the search for a bus socket there finds none, whatever the
  // machine running the test has.
  TempFolder runtime("mpris-runtime");
  struct Case {
    const char* name;
    const char* address;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"no address and no bus socket", nullptr, "no session bus"},
      {"an address nobody listens on", "unix:path=/nonexistent/bus",
       "cannot reach the session bus"},
      {"an address of no known kind", "nonsense:", "cannot reach the session bus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Env address("DBUS_SESSION_BUS_ADDRESS", c.address);
    Env runtimeDir("XDG_RUNTIME_DIR", runtime.path().c_str());
    std::atomic<int> notified{0};
    MprisService service("tunebox", kPlayer, [&] { ++notified; });
    ASSERT_TRUE(WaitUntil([&] { return service.phase() != MprisService::Phase::kStarting; }));
    EXPECT_EQ(service.phase(), MprisService::Phase::kAbsent);
    EXPECT_EQ(service.problem().rfind(c.problem, 0), 0u) << service.problem();
    EXPECT_GE(notified.load(), 1);
    service.Publish(Playing());  // still safe to call
    EXPECT_TRUE(service.TakeCommands().empty());
  }
}

TEST(ServiceWithoutBusTest, TheUsersBusSocketIsFoundWithoutAnAddress) {
  TempFolder runtime("mpris-runtime");
  Env address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  Env runtimeDir("XDG_RUNTIME_DIR", runtime.path().c_str());
  EXPECT_EQ(MprisService::SessionBusAddress(), "");
  // A plain file where the socket goes is no bus.
  std::ofstream(runtime / "bus") << "not a socket";
  EXPECT_EQ(MprisService::SessionBusAddress(), "");
  // Clears the path so that the daemon can bind its socket there.
  std::remove((runtime / "bus").c_str());
  ChildProcess daemon(
      {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + runtime / "bus"}, {});
  ASSERT_TRUE(WaitUntil([&] {
    struct stat st;
    return stat((runtime / "bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }));
  EXPECT_EQ(MprisService::SessionBusAddress(), "unix:path=" + runtime / "bus");
}

TEST(ServiceWithoutBusTest, TheBusGoingAwayEndsTheServiceAndNothingElse) {
  // A bus of its own, so that ending it leaves the suite's bus alone.
  TempFolder folder("mpris-bus");
  BusDaemon daemon(folder.path());
  ASSERT_TRUE(daemon.ready());
  const std::string address = daemon.address();
  // Set before the service is built, because that is where it looks for its bus.
  Env env("DBUS_SESSION_BUS_ADDRESS", address.c_str());
  std::atomic<int> notified{0};
  MprisService service("tunebox", kPlayer, [&] { ++notified; });
  ASSERT_TRUE(WaitUntil([&] { return service.phase() != MprisService::Phase::kStarting; }));
  ASSERT_EQ(service.phase(), MprisService::Phase::kServing) << service.problem();
  {
    // The client lives in this block only, so its connection is closed before the bus is ended.
    BusClient client(address);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.Get(BusClient::kRoot, "Identity")->s, "Tunebox");
  }
  const int before = notified.load();
  daemon.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return service.phase() == MprisService::Phase::kGone; }));
  EXPECT_EQ(service.problem(), "the session bus went away");
  EXPECT_GT(notified.load(), before);
  service.Publish(Playing());
  EXPECT_TRUE(service.TakeCommands().empty());
}

}  // namespace

namespace {

// A second copy's hand-over: one call to the running player's service, which
// queues it as the player's command; no player there, or no bus, is a false.
TEST_F(ServiceTest, AClientHandsAFileOverOrRaisesAndKnowsWhenNobodyAnswers) {
  Start();
  const std::string name = std::string(MprisService::kNamePrefix) + "tunebox";
  const Status handed = MprisClient::OpenUri(name, "file:///m/a%20b.kvm");
  ASSERT_TRUE(handed) << handed.error();
  const Status raised = MprisClient::Raise(name);
  ASSERT_TRUE(raised) << raised.error();
  std::vector<MprisCommand> got;
  // The commands are gathered over several polls, since the two may be taken one at a time; their
  // order is kept.
  ASSERT_TRUE(WaitUntil([&] {
    for (MprisCommand& c : service_->TakeCommands()) got.push_back(std::move(c));
    return got.size() >= 2;
  }));
  EXPECT_EQ(got[0].kind, MprisCommand::Kind::kOpenUri);
  EXPECT_EQ(got[0].uri, "file:///m/a%20b.kvm");
  EXPECT_EQ(got[1].kind, MprisCommand::Kind::kRaise);

  const Status nobody = MprisClient::Raise(std::string(MprisService::kNamePrefix) + "nobody");
  ASSERT_FALSE(nobody);
  EXPECT_NE(nobody.error().find("nobody"), std::string::npos) << nobody.error();
  // Removed only now, as the calls above need the bus. Both variables must go, or a socket in the
  // runtime folder could still be found.
  Env noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  Env noRuntime("XDG_RUNTIME_DIR", nullptr);
  const Status noSessionBus = MprisClient::OpenUri(name, "file:///m/a.kvm");
  ASSERT_FALSE(noSessionBus);
  EXPECT_EQ(noSessionBus.error(), "no session bus");
}

}  // namespace
