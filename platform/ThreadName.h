// ThreadName: the name a thread shows to the system (top -H, ps -L,
// /proc/<pid>/task/<tid>/comm, debuggers and profilers), so that who spends
// what can be told apart. The system keeps 15 bytes of it; a longer name is
// cut there. Every thread the programs start names itself first thing.
// Thread contract: each call concerns the calling thread only.
#pragma once

#include <string>

class ThreadName {
 public:
  // The system's limit, without the terminating zero.
  static constexpr size_t kMaxLength = 15;

  // Names the calling thread; false when the system refused.
  static bool Set(const std::string& name);
  // The calling thread's name, or empty when it cannot be read.
  static std::string Get();
};
