// ChildProcess: a program a test starts and watches: its standard streams go
// to files, its environment is the test's with some variables set or taken
// away, and it is reaped (killed first if it still runs) when the object goes.
// Thread contract: the test's own thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct RunResult {
  bool exited = false;  // false: killed by a signal (a crash), or never started
  int code = -1;        // the exit status when exited
  int signal = 0;       // the signal that ended it otherwise
  std::string err;      // what it wrote to stderr
};

class ChildProcess {
 public:
  struct Options {
    std::string errPath = "/dev/null";
    std::string outPath = "/dev/null";
    int inputFd = -1;                   // given to the program as its descriptor 3
    std::vector<std::string> setEnv;    // "NAME=value"
    std::vector<std::string> unsetEnv;  // names
  };

  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it has ended (reaping it if so); never blocks.
  bool Ended();
  void Signal(int signal) const;
  // Waits for the end.
  RunResult Wait();

 private:
  void Reaped(int status);

  pid_t pid_ = -1;
  bool reaped_ = false;
  RunResult result_;
  std::string errPath_;
};

// Runs argv to its end with stdout to outPath and stderr captured.
RunResult Run(const std::vector<std::string>& argv, const std::string& errPath,
              const std::string& outPath = "/dev/null", int inputFd = -1);
