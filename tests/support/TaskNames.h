// TaskNames: the names the threads of a process (this one unless a pid is
// given) show to the system (/proc/<pid>/task/<tid>/comm, as top -H and
// ps -L read them), each with how many threads carry it.
// Thread contract: any thread; a snapshot of the moment it is read.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

class TaskNames {
 public:
  static std::map<std::string, int> Read(pid_t pid = 0);
  // How many threads carry the name now.
  static int Count(const std::string& name, pid_t pid = 0);
  // "name x1; other x2; ...", for failure messages.
  static std::string Describe(pid_t pid = 0);
};
