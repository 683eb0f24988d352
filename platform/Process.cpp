#include "platform/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/ProgramFolder.h"
#include "platform/ThreadName.h"

extern char** environ;

namespace {

bool IsExecutable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A child ended by signal 9 gives 137, as shells report it.
int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string Process::Locate(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos)
    return IsExecutable(program) ? program : std::string();
  const std::string local = ProgramFolder::Join(program);
  if (IsExecutable(local)) return local;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The bound includes the end of the text so that a trailing colon still yields an entry: "/bin:"
  // tries /bin and then the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty PATH entry means the current folder.
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(1, '.');
    candidate.push_back('/');
    candidate.append(program);
    if (IsExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

Result<Process> Process::Start(const std::vector<std::string>& argv,
                               const std::string& workingFolder) {
  if (argv.empty() || argv[0].empty()) return Fail("no program to start");
  const std::string program = Locate(argv[0]);
  if (program.empty()) return Fail("cannot find the program " + argv[0]);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail("cannot start " + program + ": " + std::strerror(rc));
  return Process(pid);
}

// True means only that the handler was started, not that it opened the address.
bool Process::OpenUrl(const std::string& url) {
  auto started = Start({"xdg-open", url});
  if (!started) return false;
  started->Detach();
  return true;
}

Process::~Process() {
  Detach();
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_), ended_(other.ended_), exitCode_(other.exitCode_) {
  // Without this the moved-from object's destructor would reap the same child.
  other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far must be handed off before its id is overwritten.
    Detach();
    pid_ = other.pid_;
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
  }
  return *this;
}

bool Process::Poll() {
  if (pid_ <= 0) return true;
  if (ended_) return true;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    ended_ = true;
    exitCode_ = StatusToCode(status);
  } else if (r < 0 && errno == ECHILD) {
    // Its status is lost, so exitCode_ keeps its earlier value, -1 for a started process.
    ended_ = true;  // reaped elsewhere
  }
  return ended_;
}

int Process::Wait() {
  if (pid_ <= 0 || ended_) return exitCode_;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  ended_ = true;
  if (r == pid_) exitCode_ = StatusToCode(status);
  return exitCode_;
}

int Process::Kill() {
  // Polling first keeps the signal from going to a child that has already been reaped, whose id
  // the system may have reused.
  if (Poll()) return exitCode_;
  ::kill(pid_, SIGKILL);
  return Wait();
}

void Process::Detach() {
  if (pid_ > 0 && !ended_ && !Poll()) {
    const pid_t pid = pid_;
    std::thread([pid] {
      ThreadName::Set("tb-reaper");
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
}
