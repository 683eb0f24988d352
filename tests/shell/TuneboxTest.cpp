// The tunebox program from the bundle, run as a user would run it: its exit
// statuses, what it says on stderr, and that start-up gets through damaged
// settings to the main window and ends cleanly on a termination signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceLock.h"
#include "player/settings/PlayerSettings.h"
#include "player/shell/CDtPlayerApp.h"
#include "player/shell/PlayerCommandLine.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TaskNames.h"
#include "tests/support/ToolFixtures.h"
#include "tests/support/WaitUntil.h"

namespace fs = std::filesystem;
namespace ps = PlayerSettings;

namespace {

// A bound for a program that should end by itself, not an expected duration.
constexpr std::chrono::seconds kProgramLimit{60};

// Whether the process holds an flock on the file (as /proc/locks lists them:
// "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF").
bool HoldsFlock(pid_t pid, const std::string& path) {
  // A file that does not exist yet counts as not locked, so a caller can start polling before the
  // program has created it.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, owner, device;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a waiter's line
    fields >> advisory >> mode >> owner >> device;
    if (kind != "FLOCK" || owner != std::to_string(pid)) continue;
    // The inode is what follows the last colon: "08:01:1234" gives "1234". On a line too short to
    // have a device, rfind returns npos, npos + 1 wraps to 0 and the result is empty; the check
    // below then keeps std::stoull from throwing.
    const std::string inode = device.substr(device.rfind(':') + 1);
    if (!inode.empty() && std::stoull(inode) == st.st_ino) return true;
  }
  return false;
}

class TuneboxTest : public ShellTest {
 protected:
  // The base class is constructed first, so scratch_ is ready when skins_ is built from it.
  TuneboxTest() : program_(BundleDir() + "/tunebox"), skins_(scratch_ / "skins") {
    fs::create_directories(skins_);
  }

  ChildProcess::Options Options() const {
    ChildProcess::Options o;
    o.errPath = scratch_ / "stderr.txt";
    o.setEnv = {"SDL_VIDEODRIVER=offscreen",
                "SDL_AUDIODRIVER=dummy",
                "TUNEBOX_REGISTRY=" + hive_,
                "XDG_RUNTIME_DIR=" + scratch_ / "run",
                "XDG_CACHE_HOME=" + scratch_ / "cache",
                "XDG_DATA_HOME=" + scratch_ / "data",
                LeakSuppressions()};
    return o;
  }
  // Under the leak checker: SDL's failed X11 start leaves a block inside
  // libdbus that only SDL_Quit would free, and the program ends without it.
  std::string LeakSuppressions() const {
    const std::string file = scratch_ / "lsan.supp";
    std::ofstream(file) << "leak:libdbus-1.so\n";
    return "LSAN_OPTIONS=print_suppressions=0:suppressions=" + file;
  }
  // Runs the program to its end; one that does not end by itself fails.
  RunResult RunToEnd(const std::vector<std::string>& argv, const ChildProcess::Options& options) {
    ChildProcess child(argv, options);
    EXPECT_TRUE(child.started()) << argv[0];
    if (!WaitUntil([&] { return child.Ended(); }, kProgramLimit))
      ADD_FAILURE() << "it did not end by itself";
    return child.Wait();
  }
  std::vector<std::string> Tunebox(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  void WriteSkin(const std::string& folder, const std::string& name, bool loads = true) {
    SkinFixture fixture;
    if (!loads) fixture.Omit(SkinFixture::kVisRect);
    ASSERT_FALSE(fixture.WriteTo(folder, name).empty());
  }
  // A bundle of our own: the program, and a Skins folder with a Marzet; with
  // the converter when it is to play a mix.
  std::string CopyBundle(bool withConverter = false) {
    const std::string bundle = scratch_ / "bundle";
    fs::create_directories(bundle + "/Skins");
    fs::copy_file(program_, bundle + "/tunebox");
    if (withConverter) fs::copy_file(BundleDir() + "/sluice.kvu", bundle + "/sluice.kvu");
    WriteSkin(bundle + "/Skins", "Marzet");
    return bundle;
  }
  // A mix of a short tone made by the authoring tool, outside the bundle.
  std::string MakeMix() {
    const std::string src = scratch_ / "mix-src";
    fs::create_directories(src);
    ToolFixtures::WriteWav(src + "/song.wav", 1.0);
    fs::copy_file(BundleDir() + "/Skins/Marzet.kvs", src + "/skin.kvs");
    ToolFixtures::WriteFile(src + "/cues.txt", "2 colour 3\n");
    const std::string out = scratch_ / "tone.kvm";
    const RunResult made = ::Run({BundleDir() + "/mixpack", "mix", src, "-o", out}, "/dev/null");
    EXPECT_TRUE(made.exited && made.code == 0) << made.err;
    return out;
  }

  std::string program_;
  std::string skins_;
};

TEST_F(TuneboxTest, SilentEndsHaveTheirOwnExitStatus) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> args;
    AppExit status;
  };
  // Lives outside the cases so that the lock taken in a setUp is still held by this process while
  // the program runs. The loop must reset it, or the cases after "a second copy" would also find a
  // copy running.
  std::optional<InstanceLock> running;
  const std::vector<Case> cases = {
      {"empty command line", [] {}, {}, AppExit::kEmptyCommandLine},
      {"one empty argument", [] {}, {""}, AppExit::kEmptyCommandLine},
      {"a second copy",
       [&] {
         Result<InstanceLock> lock = InstanceLock::Acquire(CDtPlayerApp::kMutexName);
         ASSERT_TRUE(lock) << lock.error();
         running = lock.take();
       },
       {"music.kvm"},
       AppExit::kAlreadyRunning},
      {"an empty skins folder",
       [this] { Store(ps::kLocationsKey, ps::kSkinsValue, skins_); },
       {"music.kvm"},
       AppExit::kNoSkin},
      {"only broken skins",
       [this] {
         Store(ps::kLocationsKey, ps::kSkinsValue, skins_);
         WriteSkin(skins_, "Marzet", false);
         WriteSkin(skins_, "Amber", false);
       },
       {"music.kvm"},
       AppExit::kNoSkin},
      {"a skins folder that is not there",
       [this] { Store(ps::kLocationsKey, ps::kSkinsValue, scratch_ / "none"); },
       {"music.kvm"},
       AppExit::kNoSkin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything a former case left goes before setUp runs, since setUp may store settings, write
    // skins or take the lock for this case.
    fs::remove(hive_);
    fs::remove_all(skins_);
    fs::create_directories(skins_);
    running.reset();
    c.setUp();
    const RunResult r = RunToEnd(Tunebox(c.args), Options());
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.code, static_cast<int>(c.status));
    EXPECT_EQ(r.err, "") << "silent";
  }
  EXPECT_EQ(Stored(ps::kSettingsKey, ps::kSkinValue), std::nullopt) << "nothing was written";
}

TEST_F(TuneboxTest, PlaysAMixWithItsProgramFolderMountedReadOnly) {
  // Root may write anywhere: a read-only mount in a private namespace is the
  // one refusal that holds for everybody, as for a package's /usr.
  if (std::system("unshare --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespaces here";
  const std::string bundle = CopyBundle(true);
  const std::string mix = MakeMix();
  ChildProcess child({"unshare", "--mount", "sh", "-c",
                      "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" \"$0\" && "
                      "exec \"$0/tunebox\" \"$1\"",
                      bundle, mix},
                     Options());
  ASSERT_TRUE(child.started());
  // Loaded: the converted song is there and its compressed one gone.
  const std::string cache = scratch_ / "cache/tunebox";
  const bool loaded = WaitUntil(
      [&] {
        return child.Ended() ||
               (fs::exists(cache + "/VuruZize.wav") && !fs::exists(cache + "/VuruZize.wma"));
      },
      kProgramLimit);
  if (child.Ended()) {
    const RunResult r = child.Wait();
    if (r.err.find("mount:") != std::string::npos) GTEST_SKIP() << r.err;
    FAIL() << "it ended: " << r.code << " " << r.err;
  }
  ASSERT_TRUE(loaded);
  child.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }, kProgramLimit));
  const RunResult r = child.Wait();
  EXPECT_EQ(r.code, static_cast<int>(AppExit::kClosed)) << r.err;
  EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_directory(cache + "/Skins/Current"));
  // Nothing of the mix lands beside the program.
  for (const char* name : {"VuruZize.wma", "VuruZize.wav", "Skins/VuruZize.kvs", "Skins/Current"})
    EXPECT_FALSE(fs::exists(bundle + "/" + name)) << name;
}

TEST_F(TuneboxTest, ACacheThatCannotBeWrittenIsSaidWhenAMixLoadsAndTheWindowStays) {
  const std::string bundle = CopyBundle(true);
  const std::string mix = MakeMix();
  std::ofstream(scratch_ / "cache") << "a file where the user's cache goes";
  ChildProcess child({bundle + "/tunebox", mix}, Options());
  ASSERT_TRUE(child.started());
  const std::string said = "tunebox: The song of this mix could not be loaded.";
  const std::string errPath = scratch_ / "stderr.txt";
  const auto err = [&] {
    std::ifstream in(errPath);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(WaitUntil([&] { return child.Ended() || err().find(said) != std::string::npos; },
                        kProgramLimit));
  ASSERT_FALSE(child.Ended()) << "the idle window stays: " << child.Wait().code << " "
                              << child.Wait().err;
  child.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }, kProgramLimit));
  const RunResult r = child.Wait();
  EXPECT_EQ(r.code, static_cast<int>(AppExit::kClosed)) << r.err;
  EXPECT_FALSE(fs::exists(bundle + "/VuruZize.wma"));
}

TEST_F(TuneboxTest, NoDisplayIsSaidInOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> set;
    std::vector<std::string> args;
    std::string err;
  };
  // The second case has the same bare command line that ends with kEmptyCommandLine under the
  // offscreen driver. Here it must end with kNoDisplay, which shows that the display is checked
  // first.
  const std::vector<Case> cases = {
      {"no display server", {}, {"music.kvm"}, "tunebox: no display server (DISPLAY is not set)\n"},
      {"before the command line is looked at",
       {},
       {},
       "tunebox: no display server (DISPLAY is not set)\n"},
      {"a display that does not open",
       {"DISPLAY=:987"},
       {"music.kvm"},
       "tunebox: cannot open display :987\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess::Options o = Options();
    // Replaces the list from Options(), so the offscreen driver is no longer asked for. The
    // variables unset below could otherwise come in from the environment of whoever runs the
    // tests.
    o.setEnv = {"TUNEBOX_REGISTRY=" + hive_, "XDG_RUNTIME_DIR=" + scratch_ / "run",
                LeakSuppressions()};
    o.setEnv.insert(o.setEnv.end(), c.set.begin(), c.set.end());
    o.unsetEnv = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
    if (c.set.empty()) o.unsetEnv.push_back("DISPLAY");
    const RunResult r = RunToEnd(Tunebox(c.args), o);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.code, static_cast<int>(AppExit::kNoDisplay));
    EXPECT_EQ(r.err, c.err);
  }
}

// What sits where a working file of the skin goes, or a disk that fills up
// while the skin is unpacked: the start ends at once with the reason said,
// nothing torn is left, and the next start (the lock released) plays.
TEST_F(TuneboxTest, AWorkingFileThatCannotBeWrittenIsSaidAndLeavesNothingTorn) {
  Store(ps::kLocationsKey, ps::kSkinsValue, skins_);
  WriteSkin(skins_, "Marzet");
  const std::string working = scratch_ / "cache/tunebox/Skins/Current";
  const std::string picture = working + "/skin.bmp";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::vector<std::string> argv;
    const char* says;
  };
  // The file size limit fails a write part way, as a full disk does (the
  // signal it raises is ignored first, as the shell passes that on).
  const std::vector<std::string> limited = {
      "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" music.kvm", program_};
  const std::vector<Case> cases = {
      {"a FIFO at the skin picture", [&] { ASSERT_EQ(::mkfifo(picture.c_str(), 0644), 0); },
       Tunebox({"music.kvm"}), "not a regular file"},
      {"a write that fails part way", [] {}, limited, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(working);
    fs::create_directories(working);
    c.plant();
    ChildProcess child(c.argv, Options());
    ASSERT_TRUE(child.started());
    // Far below the patience of the other cases: a hang is the fault here.
    ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }, std::chrono::seconds(10)))
        << "start-up hangs";
    const RunResult r = child.Wait();
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.code, static_cast<int>(AppExit::kNoSkin)) << r.err;
    EXPECT_EQ(r.err.rfind("tunebox: Tunebox cannot unpack its skin ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // No picture, torn or whole, and no temporary.
    for (const auto& e : fs::directory_iterator(working)) {
      EXPECT_TRUE(e.is_fifo()) << "left behind: " << e.path();
    }
  }
  fs::remove_all(working);
  ChildProcess next(Tunebox({"music.kvm"}), Options());
  ASSERT_TRUE(next.started());
  const std::string lock = InstanceLock::PathFor(CDtPlayerApp::kMutexName);
  ASSERT_TRUE(
      WaitUntil([&] { return next.Ended() || HoldsFlock(next.pid(), lock); }, kProgramLimit));
  EXPECT_FALSE(next.Ended()) << "the next start runs: " << next.Wait().err;
  next.Signal(SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return next.Ended(); }, kProgramLimit));
}

// Help and version are for a terminal: no display needed, no window, and the
// bare name on a terminal says how the player is used (its status unchanged).
TEST_F(TuneboxTest, HelpAndVersionNeedNoDisplayAndABareStartOnATerminalSaysTheUsage) {
  ChildProcess::Options o = Options();
  o.setEnv = {"TUNEBOX_REGISTRY=" + hive_, "XDG_RUNTIME_DIR=" + scratch_ / "run",
              LeakSuppressions()};
  o.unsetEnv = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY"};
  o.outPath = scratch_ / "stdout.txt";
  auto out = [&] {
    std::ifstream in(o.outPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  RunResult r = RunToEnd(Tunebox({"--help"}), o);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(out().rfind("Usage: tunebox [--choose] [MIX]\n", 0), 0u) << out();
  EXPECT_EQ(r.err, "");
  r = RunToEnd(Tunebox({"--version"}), o);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(out(), "tunebox 1.0\n");
  r = RunToEnd(Tunebox({"--loud"}), o);
  EXPECT_EQ(r.code, static_cast<int>(AppExit::kBadSwitch));
  EXPECT_EQ(r.err, std::string("tunebox: no such switch: --loud\n") +
                       PlayerCommandLine::kUsageLine + "\n");

  // script(1) gives the player a terminal; what it says comes back on stdout.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  ChildProcess::Options t = Options();
  t.outPath = scratch_ / "terminal.txt";
  r = RunToEnd({"script", "-qefc", program_ + " 2>&1", "/dev/null"}, t);
  EXPECT_EQ(r.code, static_cast<int>(AppExit::kEmptyCommandLine));
  std::ifstream in(t.outPath);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(said, std::string(PlayerCommandLine::kUsageLine) + "\r\n");
}

TEST_F(TuneboxTest, StartUpGetsThroughDamagedSettingsAndEndsCleanlyOnATerminationSignal) {
  const std::string bundle = CopyBundle();
  std::string binary;
  for (int i = 0; i < 8192; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  struct Case {
    const char* name;
    std::string hive;
    std::string ini;  // LumoraTB.ini beside the program
    int signal;
  };
  const std::vector<Case> cases = {
      {"no settings at all", "", "", SIGTERM},
      {"a garbage hive", binary, "", SIGTERM},
      {"a hive above the store's limit", std::string(SettingsStore::kMaxHiveBytes + 1, '['), "",
       SIGINT},
      {"a huge broken LumoraTB.ini", "", std::string(3 << 20, '[') + binary, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(hive_, std::ios::binary) << c.hive;
    fs::remove(bundle + "/LumoraTB.ini");
    if (!c.ini.empty()) std::ofstream(bundle + "/LumoraTB.ini", std::ios::binary) << c.ini;
    ChildProcess child({bundle + "/tunebox", "music.kvm"}, Options());
    ASSERT_TRUE(child.started());
    // Holding the instance lock, it is past the point where signals are its own.
    const std::string lock = InstanceLock::PathFor(CDtPlayerApp::kMutexName);
    ASSERT_TRUE(
        WaitUntil([&] { return child.Ended() || HoldsFlock(child.pid(), lock); }, kProgramLimit));
    ASSERT_FALSE(child.Ended()) << "it ended by itself: " << child.Wait().code << " "
                                << child.Wait().err;
    child.Signal(c.signal);
    ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }, kProgramLimit))
        << "it did not end on the signal";
    const RunResult r = child.Wait();
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.code, static_cast<int>(AppExit::kClosed)) << r.err;
    EXPECT_TRUE(fs::exists(scratch_ / "cache/tunebox/Skins/Current"))
        << "the default skins folder was used, unpacked into the cache";
    EXPECT_FALSE(fs::exists(bundle + "/Skins/Current")) << "nothing is written beside the program";
  }
}

TEST_F(TuneboxTest, ItsThreadsShowTheirNames) {
  const std::string bundle = CopyBundle();
  ChildProcess child({bundle + "/tunebox", "music.kvm"}, Options());
  ASSERT_TRUE(child.started());
  const char* const names[] = {"tb-engine", "tb-decode", "tb-feedback", "tb-signals"};
  auto allNamed = [&] {
    for (const char* name : names)
      if (TaskNames::Count(name, child.pid()) != 1) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil([&] { return child.Ended() || allNamed(); }, kProgramLimit));
  EXPECT_TRUE(allNamed()) << "its threads: " << TaskNames::Describe(child.pid());
  child.Signal(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return child.Ended(); }, kProgramLimit));
  EXPECT_EQ(child.Wait().code, static_cast<int>(AppExit::kClosed)) << child.Wait().err;
}

}  // namespace
