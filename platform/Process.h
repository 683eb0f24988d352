// Process: a program started with an argument vector (posix_spawn, never a
// shell). A bare program name is looked for in the program folder first,
// then on PATH. The object keeps the process id and reaps the child: Wait or
// Poll, or on destruction a detached reaper waits for it, so no zombie stays.
// Thread contract: one owner thread per object; Start is safe on any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Result.h"

class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // argv[0] is the program; fails when it cannot be found or started. With a
  // working folder the child starts there (a folder it cannot enter fails the
  // start: the child would otherwise write its files where it was not meant to).
  static Result<Process> Start(const std::vector<std::string>& argv,
                               const std::string& workingFolder = {});
  // Opens a web address with the desktop's handler (xdg-open), detached.
  static bool OpenUrl(const std::string& url);
  // Where Start would find a program; empty when nowhere.
  static std::string Locate(const std::string& program);

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !ended_; }
  // Reaps the child if it has ended; true once it has.
  bool Poll();
  // Waits for the end; the exit status (128 + signal for a killed child).
  int Wait();
  int exitCode() const { return exitCode_; }
  // Ends a child that still runs (SIGKILL) and reaps it; the exit status.
  int Kill();
  // Lets the child run on alone; a background thread reaps it.
  void Detach();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
};
