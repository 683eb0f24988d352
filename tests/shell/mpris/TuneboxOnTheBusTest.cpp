// The tunebox program from the bundle in the desktop's media controls, run as
// a user would run it, on a bus daemon of the test's own (so the test can end
// it): pause and resume with `playerctl play-pause`, the bus
// going away under a playing player, and no bus at all. A terminal is made
// with script(1) where what the program says there matters.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/ShellTestSupport.h"
#include "tests/support/BusClient.h"
#include "tests/support/BusDaemon.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] const bool kOnPrivateBus = PrivateSessionBus::Enter();

// A bound for a program that misbehaves, not an expected duration: the
// program shows "Loading Song..." for five seconds before it plays.
constexpr std::chrono::seconds kProgramLimit{60};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TuneboxOnTheBusTest : public ShellTest {
 protected:
  TuneboxOnTheBusTest() : bundle_(scratch_ / "bundle") {
    fs::create_directories(bundle_ + "/Skins");
    for (const char* program : {"tunebox", "sluice.kvu"})
      fs::copy_file(BundleDir() + "/" + program, bundle_ + "/" + program);
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", bundle_ + "/Skins/Marzet.kvs");
    fs::copy_file(BundleDir() + "/Mixes/demo.kvm", scratch_ / "demo.kvm");
  }

  // A bus daemon of the test's own at a socket in the scratch folder.
  std::string StartBus() {
    daemon_.emplace(scratch_.path());
    EXPECT_TRUE(daemon_->ready());
    return daemon_->address();
  }

  ChildProcess::Options Options(const std::string& busAddress) const {
    ChildProcess::Options o;
    o.errPath = scratch_ / "stderr.txt";
    o.outPath = scratch_ / "terminal.txt";
    o.setEnv = {"SDL_VIDEODRIVER=offscreen",
                "SDL_AUDIODRIVER=dummy",
                "TUNEBOX_REGISTRY=" + hive_,
                "XDG_RUNTIME_DIR=" + scratch_ / "run",
                "XDG_CACHE_HOME=" + scratch_ / "cache",
                "DBUS_SESSION_BUS_ADDRESS=" + busAddress};
    return o;
  }
  // The program on a terminal of its own: what it writes there (both
  // streams) lands in terminal.txt.
  std::vector<std::string> OnTerminal(const std::string& args) const {
    return {"script", "-qfec", "exec " + bundle_ + "/tunebox " + args, "/dev/null"};
  }
  std::string Terminal() const { return ReadAll(scratch_ / "terminal.txt"); }
  // The program script(1) started.
  static pid_t ChildOf(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t child = -1;
    in >> child;
    return child;
  }

  std::string bundle_;
  std::optional<BusDaemon> daemon_;
};

TEST_F(TuneboxOnTheBusTest, PlayPauseFromTheBusAndTheBusGoingAway) {
  const std::string address = StartBus();
  ChildProcess script(OnTerminal(scratch_ / "demo.kvm"), Options(address));
  ASSERT_TRUE(script.started());
  BusClient client(address);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(WaitUntil(
      [&] { return script.Ended() || client.NameHasOwner(client.kPlayerBusName); }, kProgramLimit))
      << Terminal();
  auto status = [&] {
    const std::optional<BusValue> v = client.Get(BusClient::kPlayer, "PlaybackStatus");
    return v ? v->s : std::string("none");
  };
  ASSERT_TRUE(WaitUntil([&] { return status() == "Playing"; }, kProgramLimit)) << status();
  EXPECT_EQ(client.Get(BusClient::kPlayer, "Metadata")->fields["xesam:title"].s, "demo");
  // What a media key does through the desktop, and what playerctl does.
  for (const char* after : {"Paused", "Playing"}) {
    SCOPED_TRACE(after);
    ChildProcess::Options o;
    o.errPath = scratch_ / "playerctl.txt";
    o.setEnv = {"DBUS_SESSION_BUS_ADDRESS=" + address};
    ChildProcess playerctl({"playerctl", "--player=tunebox", "play-pause"}, o);
    ASSERT_TRUE(WaitUntil([&] { return playerctl.Ended(); }, kProgramLimit));
    const RunResult r = playerctl.Wait();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(WaitUntil([&] { return status() == after; }, kProgramLimit)) << status();
  }
  ChildProcess::Options o;
  o.outPath = scratch_ / "playerctl-status.txt";
  o.setEnv = {"DBUS_SESSION_BUS_ADDRESS=" + address};
  ChildProcess query({"playerctl", "--player=tunebox", "metadata", "--format",
                      "{{status}} {{title}} {{mpris:length}}"},
                     o);
  ASSERT_TRUE(WaitUntil([&] { return query.Ended(); }, kProgramLimit));
  EXPECT_EQ(ReadAll(scratch_ / "playerctl-status.txt").rfind("Playing demo 39", 0), 0u)
      << ReadAll(scratch_ / "playerctl-status.txt");
  // The bus goes: the player says so once, on its terminal, and plays on.
  daemon_->Signal(SIGTERM);
  const std::string gone = "tunebox: no media controls: the session bus went away";
  ASSERT_TRUE(WaitUntil(
      [&] { return script.Ended() || Terminal().find(gone) != std::string::npos; }, kProgramLimit))
      << Terminal();
  ASSERT_FALSE(script.Ended()) << Terminal();
  const pid_t player = ChildOf(script.pid());
  ASSERT_GT(player, 0);
  ASSERT_EQ(kill(player, SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return script.Ended(); }, kProgramLimit));
  const RunResult r = script.Wait();
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << "closed by the signal, as always: " << Terminal();
  EXPECT_EQ(CountOf(Terminal(), "tunebox:"), 1) << Terminal();
}

TEST_F(TuneboxOnTheBusTest, WithoutABusThePlayerSaysOneLineOnATerminalAndNothingElsewhere) {
  const std::string nowhere = "unix:path=" + scratch_ / "no-bus-here";
  {
    // Idle, waiting in the open dialog: nothing else to say.
    ChildProcess script(OnTerminal("--choose"), Options(nowhere));
    const std::string said = "tunebox: no media controls: cannot reach the session bus";
    ASSERT_TRUE(
        WaitUntil([&] { return script.Ended() || Terminal().find(said) != std::string::npos; },
                  kProgramLimit))
        << Terminal();
    ASSERT_FALSE(script.Ended()) << "the player runs without the bus: " << Terminal();
    ASSERT_EQ(kill(ChildOf(script.pid()), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return script.Ended(); }, kProgramLimit));
    EXPECT_EQ(script.Wait().code, 0);
    EXPECT_EQ(CountOf(Terminal(), "tunebox:"), 1) << Terminal();
  }
  // Not on a terminal: silence. The song converted is a point well after
  // the bus was looked for (before the start-up load).
  ChildProcess player({bundle_ + "/tunebox", scratch_ / "demo.kvm"}, Options(nowhere));
  ASSERT_TRUE(WaitUntil(
      [&] { return player.Ended() || fs::exists(scratch_ / "cache/tunebox/VuruZize.wav"); },
      kProgramLimit));
  ASSERT_FALSE(player.Ended());
  player.Signal(SIGTERM);
  const RunResult r = player.Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
