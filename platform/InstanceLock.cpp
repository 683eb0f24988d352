/*
 * Turns a name into a lock file path, opens or creates that file and tries to take an exclusive
 * lock without waiting. The lock lives as long as the open descriptor, which the returned object
 * takes over.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileOps.h"

std::string InstanceLock::PathFor(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
  std::string safe;
  // Separators become underscores so the name stays one file inside the folder: "a/b" gives
  // "a_b.lock".
  for (char c : name) safe.push_back(c == '/' || c == '\\' ? '_' : c);
  return folder + "/" + safe + ".lock";
}

Result<InstanceLock> InstanceLock::Acquire(const std::string& name) {
  const std::string path = PathFor(name);
  UniqueFd fd = FileOps::Open(path, O_RDWR | O_CREAT, 0600);
  if (!fd) return Fail("cannot open the lock file " + path + ": " + std::strerror(errno));
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Fail(kHeldMessage);
    return Fail("cannot lock " + path + ": " + std::strerror(errno));
  }
  return InstanceLock(std::move(fd));
}
