// InstanceLock: the single-instance marker: an exclusive flock on a file named
// after the lock in $XDG_RUNTIME_DIR (else the temporary folder). The kernel
// releases it when the process ends, however it ends.
// Thread contract: one owner; Acquire is safe on any thread.
#pragma once

#include <string>
#include <utility>

#include "platform/Result.h"
#include "platform/UniqueFd.h"

class InstanceLock {
 public:
  InstanceLock() = default;

  // Fails when another process holds the lock (heldElsewhere() then says so
  // through the message) or the lock file cannot be made.
  static Result<InstanceLock> Acquire(const std::string& name);
  // The lock file's path for a name.
  static std::string PathFor(const std::string& name);
  static constexpr const char* kHeldMessage = "another instance is running";

  bool held() const { return fd_.valid(); }

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};
