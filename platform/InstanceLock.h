// InstanceLock: the single-instance marker: an exclusive flock on a file named
// after the lock in $XDG_RUNTIME_DIR (else the temporary folder). The kernel
// releases it when the process ends, however it ends.
// Thread contract: one owner; Acquire is safe on any thread.
#pragma once

#include <string>

#include "platform/Result.h"

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Fails when another process holds the lock (heldElsewhere() then says so
  // through the message) or the lock file cannot be made.
  static Result<InstanceLock> Acquire(const std::string& name);
  // The lock file's path for a name.
  static std::string PathFor(const std::string& name);
  static constexpr const char* kHeldMessage = "another instance is running";

  bool held() const { return fd_ >= 0; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};
