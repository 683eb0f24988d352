/*
 * Starts a program with its own environment and with its output sent to files, and collects how it
 * ended. The constructor spawns it; Ended polls and Wait blocks, and whichever first sees the end
 * passes the status to Reaped, which stores the result for later calls. Run does all of this in
 * one blocking call.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> Environment(const ChildProcess::Options& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = NameOf(entry);
    bool drop = false;
    for (const std::string& gone : options.unsetEnv) drop = drop || gone == name;
    // An inherited entry gives way to one being set under the same name, so the child does not get
    // two values for it.
    for (const std::string& set : options.setEnv) drop = drop || NameOf(set) == name;
    if (!drop) env.push_back(entry);
  }
  // Added after the filtering, so a name listed in both unsetEnv and setEnv ends up set.
  env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
  return env;
}

// The pointers lead into the given strings, which must stay alive and unchanged while they are in
// use. The closing null marks the end of the list for the spawn call.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
    : errPath_(options.errPath) {
  if (argv.empty()) return;
  const std::vector<std::string> env = Environment(options);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, options.outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, options.errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.inputFd, 3);
  pid_t pid = -1;
  // pid_ is set just when the spawn succeeds.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

// Kills a child that is still running and then waits for it, so that no zombie is left.
ChildProcess::~ChildProcess() {
  if (!started() || reaped_) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

void ChildProcess::Reaped(int status) {
  reaped_ = true;
  result_.exited = WIFEXITED(status);
  result_.code = result_.exited ? WEXITSTATUS(status) : -1;
  result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Read after the child has ended, when it can write no more.
  result_.err = ReadText(errPath_);
}

bool ChildProcess::Ended() {
  if (!started() || reaped_) return true;
  int status = 0;
  // With WNOHANG the call returns 0 while the child is still running.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  Reaped(status);
  return true;
}

void ChildProcess::Signal(int signal) const {
  // Once the child is reaped, the system may give its pid to another process, which must not get
  // the signal.
  if (started() && !reaped_) ::kill(pid_, signal);
}

RunResult ChildProcess::Wait() {
  if (!started() || reaped_) return result_;
  int status = 0;
  // A signal handled by the test process can interrupt the wait, which then starts again.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reaped(status);
  return result_;
}

RunResult Run(const std::vector<std::string>& argv, const std::string& errPath,
              const std::string& outPath, int inputFd) {
  ChildProcess::Options options;
  options.errPath = errPath;
  options.outPath = outPath;
  options.inputFd = inputFd;
  ChildProcess child(argv, options);
  return child.Wait();
}
