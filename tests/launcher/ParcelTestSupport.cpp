#include "tests/launcher/ParcelTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "launcher/ParcelLauncher.h"
#include "platform/SettingsStore.h"

namespace fs = std::filesystem;

namespace parceltest {

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records its folder, its path and arguments (one a line, after their count)
// and the mix as it found it, then moves the record into place whole.
std::string StandInScript(const std::string& record) {
  return "#!/bin/sh\n"
         "PATH=/usr/bin:/bin\n"
         "record='" +
         record +
         "'\n"
         "cp music.kvm \"$record/seen.kvm\" 2>/dev/null || : > \"$record/seen.kvm\"\n"
         "{ pwd; echo \"$#\"; printf '%s\\n' \"$0\" \"$@\"; } > \"$record/start.tmp\"\n"
         "mv \"$record/start.tmp\" \"$record/start.txt\"\n";
}

}  // namespace

std::string HeadPath() {
  const char* bundle = std::getenv("TUNEBOX_BUNDLE_DIR");
  if (!bundle) throw std::runtime_error("TUNEBOX_BUNDLE_DIR is not set");
  return std::string(bundle) + "/parcel";
}

std::string LinkedPath() {
  return TB_PARCEL_LINKED;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty result, not an error, so callers that must tell a
  // missing file from an empty one check for that themselves.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, int mode) {
  fs::create_directories(fs::path(path).parent_path());
  {
    // The inner block closes the stream before the mode is set and before the path is returned to
    // anyone. Linux refuses to execute a file that is still open for writing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  // A stream creates files without a run bit and under the process's umask; setting the mode
  // afterwards gives exactly the requested one.
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    throw std::runtime_error("cannot chmod " + path);
  }
}

std::vector<uint8_t> MixBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // The same seed gives the same bytes on every run. The generator below can never leave the state
  // 0, and the + 1 keeps seed 0 away from it: x starts at 1, becomes 0x42021 after the three
  // steps, and the first byte is 0x21.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

ParcelSandbox::ParcelSandbox() {
  // Creating the script also creates the "player" folder that its records go to. The hive is left
  // alone, so a test can decide whether and how the player is registered.
  const std::string script = StandInScript(temp_ / "player");
  WriteBytes(StandIn(), std::vector<uint8_t>(script.begin(), script.end()), 0755);
}

void ParcelSandbox::Register(const std::string& playerPath) const {
  if (!SettingsStore(hive_).Write(ParcelLauncher::kAppPathsKey, "", playerPath)) {
    throw std::runtime_error("cannot write the hive " + hive_);
  }
}

std::string ParcelSandbox::MakeSelfExtracting(const std::vector<uint8_t>& mix,
                                              const std::string& name) const {
  std::vector<uint8_t> bytes = ReadBytes(HeadPath());
  bytes.insert(bytes.end(), mix.begin(), mix.end());
  const std::string path = temp_ / name;
  WriteBytes(path, bytes, 0755);
  return path;
}

RunResult ParcelSandbox::Run(const std::string& program, const std::string& folder) const {
  fs::create_directories(folder);
  return Spawn({program}, folder);
}

bool ParcelSandbox::RunAsNobody(const std::string& program, const std::string& folder,
                                RunResult* run) const {
  constexpr char kSetpriv[] = "/usr/bin/setpriv";
  // Checked before anything is changed, so a false result leaves the permissions as they were.
  if (::access(kSetpriv, X_OK) != 0) return false;
  fs::create_directories(folder);
  // The other user must be able to reach and read the program, the hive and the script. Bits are
  // only added, so a folder without write permission keeps that property.
  for (const auto& e : fs::recursive_directory_iterator(temp_.path())) {
    fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read,
                    fs::perm_options::add);
    // The search bit goes to folders alone; a file that was made without a run bit must stay that
    // way.
    if (e.is_directory()) {
      fs::permissions(e.path(), fs::perms::others_exec | fs::perms::group_exec,
                      fs::perm_options::add);
    }
  }
  // The iterator visits what is inside the sandbox but not the sandbox's own folder, which would
  // otherwise still block the way in.
  fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  *run = Spawn({kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", program}, folder);
  return true;
}

RunResult ParcelSandbox::RunInRemovedFolder(const std::string& program,
                                            const std::string& folder) const {
  fs::create_directories(folder);
  return Spawn(
      {"/bin/sh", "-c", "cd \"$1\" && /bin/rmdir \"$1\" && exec \"$2\"", "sh", folder, program},
      temp_.path());
}

RunResult ParcelSandbox::Spawn(const std::vector<std::string>& argv,
                               const std::string& folder) const {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // No display: the launcher's message box cannot open and wait for a click.
  // The C locale: the system's reasons in the words the tests look for.
  const std::vector<std::string> environment = {
      "TUNEBOX_REGISTRY=" + hive_, "HOME=" + (temp_ / "home"),
      // No folder with a player in it: a tunebox this machine has installed
      // would otherwise be found on PATH.
      "PATH=" + (temp_ / "no-player"), "LC_ALL=C"};
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  RunResult result;
  if (spawned != 0) {
    ::close(errPipe[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(errPipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.err.append(buffer, static_cast<size_t>(got));
  }
  ::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

bool ParcelSandbox::TakePlayerStart(PlayerStart* start) const {
  const std::string record = temp_ / "player/start.txt";
  if (!fs::exists(record)) return false;
  std::istringstream lines(ReadText(record));
  std::string line;
  std::getline(lines, start->folder);
  std::getline(lines, line);
  const int count = std::atoi(line.c_str());
  start->argv.clear();
  // The count leaves out the script's own path, hence <= : for a count of 1 the loop takes two
  // lines, the path and "music.kvm". An argument with a line break in it would be split.
  for (int i = 0; i <= count && std::getline(lines, line); ++i) start->argv.push_back(line);
  start->mixAtStart = ReadBytes(temp_ / "player/seen.kvm");
  fs::remove(record);
  fs::remove(temp_ / "player/seen.kvm");
  return true;
}

bool ParcelSandbox::AwaitPlayerStart(PlayerStart* start) const {
  // Bounded: a stand-in that never writes its record fails the test, not CI.
  constexpr int kPolls = 600;
  // 600 polls of 50 ms make about 30 seconds at the longest. The first look happens before any
  // sleep, so a record that is already there costs no wait.
  constexpr useconds_t kPollMicroseconds = 50 * 1000;
  for (int i = 0; i < kPolls; ++i) {
    if (TakePlayerStart(start)) return true;
    ::usleep(kPollMicroseconds);
  }
  return false;
}

}  // namespace parceltest
