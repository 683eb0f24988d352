/*
 * Create opens the temporary file and returns the object that owns its descriptor; the caller
 * writes through fd() and then calls Commit. The done_ flag links the ways out: Commit, Discard
 * and being moved from each set it, so the destructor's Discard removes the file only if nothing
 * has settled it before.
 */
#include "converter/StagedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int kMaxNameAttempts = 100;
constexpr mode_t kCreateMode = 0666;  // narrowed by the umask, as for any new file

}  // namespace

StagedFile::StagedFile(std::string finalPath, std::string tempPath, int fd)
    : finalPath_(std::move(finalPath)), tempPath_(std::move(tempPath)), fd_(fd) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)) {}

StagedFile::~StagedFile() {
  Discard();
}

Result<StagedFile> StagedFile::Create(const std::string& finalPath) {
  // A hidden name in the same folder: ".<name>.<pid>-<n>.part".
  const size_t slash = finalPath.rfind('/');
  // The slash stays with the folder: "music/a.wav" splits into "music/" and "a.wav", while a bare
  // "a.wav" leaves the folder empty and the temporary name relative too.
  const std::string folder =
      slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  int err = 0;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string temp = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                             std::to_string(attempt) + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCreateMode);
    if (fd >= 0) return StagedFile(finalPath, temp, fd);
    err = errno;
    // Only a name already taken is worth another number; other errors would most likely repeat
    // under any name.
    if (err != EEXIST) break;
  }
  return Fail("cannot create a file in the folder of \"" + finalPath + "\": " + std::strerror(err));
}

Result<bool> StagedFile::Commit() {
  if (done_) return Fail("the file was already finished");
  // Set before the close, so after a failure neither a second Commit nor the destructor touches
  // the descriptor or the name again.
  done_ = true;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int err = errno;
    ::unlink(tempPath_.c_str());
    return Fail("cannot finish \"" + finalPath_ + "\": " + std::strerror(err));
  }
  if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempPath_.c_str());
    return Fail("cannot put \"" + finalPath_ + "\" in place: " + std::strerror(err));
  }
  return true;
}

void StagedFile::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  ::unlink(tempPath_.c_str());
}
