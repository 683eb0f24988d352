// startup-probe: starts a command and prints, in milliseconds from the start,
// when its first top-level window is mapped, becomes viewable, gets the
// server's VisibilityNotify and its first Expose, all read from X events as
// they arrive (the probe sleeps in poll on the display's connection and the
// child's pidfd, never on a timer). Then it ends the command (SIGTERM to its
// process group, SIGKILL after 5 s) and waits for it.
// Usage: startup-probe [--timeout SECONDS] [--any-window] -- COMMAND [ARGS...]
// Output: "map M viewable V visibility S expose E" ("-" for a moment not seen);
// status 0 when the window became viewable, 1 when it did not (timeout, or
// the command ended first), 2 for a usage or set-up error.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/startup-probe/WindowWatch.h"

extern char** environ;

namespace {

using Clock = WindowWatch::Clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kDefaultTimeoutSeconds = 30;
// After the window is viewable, how long the rarer moments may still take.
constexpr auto kGraceAfterViewable = std::chrono::milliseconds(500);
constexpr auto kTermGrace = std::chrono::seconds(5);

struct Options {
  double timeoutSeconds = kDefaultTimeoutSeconds;
  bool anyWindow = false;
  std::vector<char*> command;  // null-terminated
};

int Usage() {
  std::fprintf(stderr,
               "usage: startup-probe [--timeout SECONDS] [--any-window] -- COMMAND [ARGS...]\n");
  return 2;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--any-window") == 0) {
      options.anyWindow = true;
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      options.timeoutSeconds = std::atof(argv[++i]);
      if (options.timeoutSeconds <= 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (i + 1 >= argc) return std::nullopt;
  options.command.assign(argv + i + 1, argv + argc);
  options.command.push_back(nullptr);
  return options;
}

// Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage, so C++
// cannot link it; the system call is the same.
int OpenPidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// The command in a process group of its own, so ending it ends its helpers too.
pid_t Spawn(const Options& options) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int error =
      posix_spawnp(&pid, options.command[0], nullptr, &attributes, options.command.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "startup-probe: cannot start %s: %s\n", options.command[0],
                 std::strerror(error));
    return 0;
  }
  return pid;
}

// Waits on the pidfd for the command to end, up to `grace`.
bool WaitEnded(int pidfd, std::chrono::milliseconds grace) {
  pollfd entry{pidfd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(grace.count())) > 0;
}

void EndCommand(pid_t pid, int pidfd) {
  if (!WaitEnded(pidfd, std::chrono::milliseconds(0))) {
    kill(-pid, SIGTERM);
    if (!WaitEnded(pidfd, kTermGrace)) kill(-pid, SIGKILL);
  }
  waitpid(pid, nullptr, 0);
}

std::string Since(Clock::time_point start, const std::optional<Clock::time_point>& moment) {
  if (!moment) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", Ms(*moment - start).count());
  return text;
}

// Sleeps in poll until the window is viewable (and the rarer moments came or
// their grace ran out), the command ends or the time runs out.
void Watch(Display* display, WindowWatch& watch, int pidfd, Clock::time_point deadline) {
  pollfd entries[2] = {{ConnectionNumber(display), POLLIN, 0}, {pidfd, POLLIN, 0}};
  for (;;) {
    watch.DrainEvents(Clock::now());
    if (watch.Complete()) return;
    const auto& viewable = watch.moments().viewable;
    const auto until = viewable ? std::min(deadline, *viewable + kGraceAfterViewable) : deadline;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    if (poll(entries, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) {
      watch.DrainEvents(Clock::now());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) return Usage();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup-probe: cannot open the display\n");
    return 2;
  }
  // Armed (selected and synced) before the start, so no window of the
  // command appears unseen; it learns the pid after the spawn, before it reads
  // any event.
  WindowWatch watch(display);
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(*options);
  if (pid == 0) return 2;
  const int pidfd = OpenPidfd(pid);
  if (pidfd < 0) {
    std::perror("startup-probe: pidfd_open");
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 2;
  }
  watch.SetProgram(options->anyWindow ? 0 : pid);
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(options->timeoutSeconds));
  Watch(display, watch, pidfd, deadline);
  const WindowWatch::Moments moments = watch.moments();
  EndCommand(pid, pidfd);
  close(pidfd);
  XCloseDisplay(display);
  std::printf("map %s viewable %s visibility %s expose %s\n", Since(start, moments.map).c_str(),
              Since(start, moments.viewable).c_str(), Since(start, moments.visibility).c_str(),
              Since(start, moments.expose).c_str());
  return moments.viewable ? 0 : 1;
}
