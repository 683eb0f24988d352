/*
 * Runs a pulseaudio child in the given folder, waits until its socket accepts a connection, then
 * starts a recorder on the sink's monitor and waits for that recorder's first bytes. Both waits
 * poll against a 20 second limit and stop early when the child they watch has ended; the result
 * lands in ready_. Recorders and pactl get the server's address in their own environment, so they
 * reach it whether or not Use was called. The folder must exist beforehand, because mkdir makes
 * just the two subfolders in it.
 */
#include "tests/support/PulseServer.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace {

// Empty PATH entries are skipped: "/a::/b" tries /a and /b. A trailing colon leaves start equal to
// the string's size, where substr is still valid and gives an empty entry.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The socket accepts once the server has loaded its protocol module.
bool Accepts(const std::string& socketPath) {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: Linux has 108 bytes here, so 107 characters is the longest
  // path that works. With a longer one every probe fails and the server never counts as ready.
  if (socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  return connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

bool PulseServer::Installed() {
  return OnPath("pulseaudio") && OnPath("parec") && OnPath("pactl") && OnPath("setpriv");
}

PulseServer::PulseServer(const std::string& folder)
    : folder_(folder), address_("unix:" + folder + "/pulse.sock") {
  mkdir((folder + "/home").c_str(), 0700);
  mkdir((folder + "/runtime").c_str(), 0700);
  ChildProcess::Options options;
  options.errPath = folder + "/pulse.log";
  options.setEnv = {"HOME=" + folder + "/home", "XDG_RUNTIME_DIR=" + folder + "/runtime",
                    "XDG_CONFIG_HOME=" + folder + "/home"};
  // An inherited PULSE_SERVER would name some other server, and the bus address would lead to the
  // desktop's session bus.
  options.unsetEnv = {"PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"};
  // -n: none of the machine's configuration; only a null sink and our socket.
  // setpriv ends the server with the test program, even when that crashes.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{
          "setpriv", "--pdeathsig", "KILL", "pulseaudio", "-n", "--daemonize=no",
          "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit", "-L",
          std::string("module-null-sink sink_name=") + kSink, "-L",
          "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/pulse.sock"},
      options);
  // The order matters: the recorder is a client and needs a listening socket, and
  // WaitUntilRendering uses keeper_, which stays null after the early return.
  ready_ = WaitUntilListening();
  if (!ready_) return;
  keeper_ = Record(folder + "/keeper.raw");
  ready_ = WaitUntilRendering();
}

// The path must be the one the constructor gave to Record. A file with content shows that sound
// data has passed from the sink through its monitor to a client.
bool PulseServer::WaitUntilRendering() {
  const std::string path = folder_ + "/keeper.raw";
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat info {};
  while (std::chrono::steady_clock::now() < limit) {
    if (stat(path.c_str(), &info) == 0 && info.st_size > 0) return true;
    if (keeper_->Ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool PulseServer::WaitUntilListening() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    if (Accepts(folder_ + "/pulse.sock")) return true;
    if (process_->Ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void PulseServer::Use() const {
  ::setenv("PULSE_SERVER", address_.c_str(), 1);
}

// setpriv replaces itself with the server it starts, so the signal hits pulseaudio itself. ready_
// keeps its value afterwards.
void PulseServer::Kill() {
  keeper_.reset();
  process_->Signal(SIGKILL);
  process_->Wait();
}

// Returns without waiting for parec to connect, so the file may still be empty. A frame takes 4
// bytes, so one second of recording is 44100 * 4 = 176400 bytes.
std::unique_ptr<ChildProcess> PulseServer::Record(const std::string& path) const {
  ChildProcess::Options options;
  options.outPath = path;
  options.setEnv = {"PULSE_SERVER=" + address_};
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"setpriv", "--pdeathsig", "KILL", "parec", "--raw", "--format=s16le",
                               "--rate=44100", "--channels=2", "--latency-msec=10",
                               std::string("--device=") + kSink + ".monitor"},
      options);
}

// Waits for pactl to end before reading, so the text is whole. Calls share one output file.
std::string PulseServer::SinkInputs() const {
  const std::string out = folder_ + "/sink-inputs.txt";
  ChildProcess::Options options;
  options.outPath = out;
  options.setEnv = {"PULSE_SERVER=" + address_};
  ChildProcess pactl({"pactl", "list", "sink-inputs"}, options);
  pactl.Wait();
  std::ifstream in(out);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
