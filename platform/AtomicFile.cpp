#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/FileOps.h"

namespace {

// Temporaries are ".<target name>.<pid>-<attempt>.tmp": hidden, so folder
// listings and wildcard searches for the target's kind pass them by.
constexpr char kTempSuffix[] = ".tmp";
constexpr size_t kTempSuffixSize = sizeof kTempSuffix - 1;
// The target's name is cut to this many bytes inside its temporary's name, so
// that name stays within the 255 bytes a file system allows.
constexpr size_t kMaxTargetNameInTemp = 200;

std::string TempPrefix(const std::string& targetName) {
  // Appended, not '"." + name': GCC 12's -Wrestrict misreads that at -O2.
  std::string prefix(1, '.');
  prefix.append(targetName, 0, kMaxTargetNameInTemp);
  prefix += '.';
  return prefix;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// An unnamed file is linked into place through its /proc entry; linkat with
// AT_EMPTY_PATH would need a capability that ordinary users lack.
std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

void SyncFolder(const std::string& folder) {
  // Best effort: some file systems refuse to sync a folder, and the data
  // itself is on the disk already.
  UniqueFd dir = FileOps::Open(folder, O_RDONLY | O_DIRECTORY);
  if (dir) ::fsync(dir.get());
}

}  // namespace

AtomicFile::AtomicFile(std::string target, std::string tempPath, UniqueFd fd, Durability durability)
    : target_(std::move(target)),
      tempPath_(std::move(tempPath)),
      fd_(std::move(fd)),
      durability_(durability) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(std::move(other.fd_)),
      durability_(other.durability_),
      done_(std::exchange(other.done_, true)) {}

AtomicFile::~AtomicFile() {
  Discard();
}

std::string AtomicFile::TemporaryPath(const std::string& target, int attempt) {
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + TempPrefix(FileOps::NameOf(target)) + std::to_string(::getpid()) + "-" +
         std::to_string(attempt) + kTempSuffix;
}

bool AtomicFile::IsTemporaryName(const std::string& name, const std::string& target) {
  const std::string prefix = TempPrefix(FileOps::NameOf(target));
  if (name.size() <= prefix.size() + kTempSuffixSize) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - kTempSuffixSize, kTempSuffixSize, kTempSuffix) != 0) return false;
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kTempSuffixSize);
  const size_t dash = middle.find('-');
  return dash != std::string::npos && AllDigits(middle.substr(0, dash)) &&
         AllDigits(middle.substr(dash + 1));
}

pid_t AtomicFile::WriterOf(const std::string& name, const std::string& target) {
  const size_t from = TempPrefix(FileOps::NameOf(target)).size();
  const std::string digits = name.substr(from, name.find('-', from) - from);
  // Longer than any process id: no process of this system wrote it.
  if (digits.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

int AtomicFile::RemoveStaleTemporaries(const std::string& target) {
  return RemoveMatching(target, [&target](const std::string& name) {
    if (!IsTemporaryName(name, target)) return false;
    const pid_t writer = WriterOf(name, target);
    // A process that answers, even one of another user (EPERM), may be writing.
    return writer <= 0 || (::kill(writer, 0) != 0 && errno == ESRCH);
  });
}

int AtomicFile::RemoveLeftovers(const std::string& target,
                                const std::function<bool(const std::string&)>& alsoLeftover) {
  return RemoveMatching(target, [&](const std::string& name) {
    return IsTemporaryName(name, target) || (alsoLeftover && alsoLeftover(name));
  });
}

int AtomicFile::RemoveMatching(const std::string& target,
                               const std::function<bool(const std::string&)>& matches) {
  const std::string folder = FileOps::FolderOf(target);
  std::vector<std::string> leftovers;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (matches(name)) leftovers.push_back(name);
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const std::string& name : leftovers) {
    if (::unlink((folder + "/" + name).c_str()) == 0) ++removed;
  }
  return removed;
}

UniqueFd AtomicFile::OpenUnnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
  UniqueFd fd = FileOps::Open(folder, O_TMPFILE | O_WRONLY, mode);
  // Without /proc the file could never be linked into place.
  struct stat st;
  if (fd && ::stat(ProcFdPath(fd.get()).c_str(), &st) != 0) fd.reset();
  return fd;
#else
  (void)folder;
  (void)mode;
  return UniqueFd();
#endif
}

Result<AtomicFile> AtomicFile::Create(const std::string& target, const Options& options) {
  if (target.empty() || target.back() == '/') {
    return Fail("cannot write " + Quoted(target) + ": not a file name");
  }
  struct stat st;
  // lstat: a link is replaced by the rename, whatever it points at.
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return Fail("cannot write " + Quoted(target) + ": not a regular file");
  }
  mode_t mode = options.mode;
  bool setMode = options.exactMode;
  if (options.keepTargetMode && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    setMode = true;
  }

  // Any refusal of the unnamed way (a file system without it, an old kernel,
  // no right to write the folder) leaves the named way to succeed or to say why.
  UniqueFd fd;
  if (!options.namedTemporary) fd = OpenUnnamed(FileOps::FolderOf(target), options.mode);
  std::string tempPath;
  int err = 0;
  for (int attempt = 0; !fd && attempt < kMaxNameAttempts; ++attempt) {
    tempPath = TemporaryPath(target, attempt);
    // O_EXCL: never an existing file, nor a link planted at the name.
    fd = FileOps::Open(tempPath, O_WRONLY | O_CREAT | O_EXCL, options.mode);
    err = errno;
    if (!fd && err != EEXIST) break;
  }
  if (!fd) {
    return Fail("cannot create a file in the folder of " + Quoted(target) + ": " +
                std::strerror(err));
  }
  AtomicFile file(target, std::move(tempPath), std::move(fd), options.durability);
  if (setMode && ::fchmod(file.fd(), mode) != 0) {
    return file.Failed("cannot set the permissions of " + Quoted(target), errno);
  }
  return file;
}

Status AtomicFile::WriteWhole(const std::string& target, std::span<const uint8_t> bytes,
                              const Options& options) {
  Result<AtomicFile> file = Create(target, options);
  if (!file) return Fail(file.error());
  if (!bytes.empty()) TB_TRY(file->Write(bytes.data(), bytes.size()));
  return file->Commit();
}

Status AtomicFile::Write(const void* data, size_t size) {
  if (done_) return Fail("cannot write " + Quoted(target_) + ": the file was already finished");
  // A file that missed some bytes must never be committed: it goes at once.
  if (!FileOps::WriteAll(fd_.get(), data, size)) {
    return Failed("cannot write " + Quoted(target_), errno);
  }
  return Ok();
}

Status AtomicFile::GiveName() {
  const std::string source = ProcFdPath(fd_.get());
  int err = EEXIST;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string path = TemporaryPath(target_, attempt);
    // Linking, like O_EXCL, never replaces what is at the name.
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempPath_ = path;
      return Ok();
    }
    err = errno;
    if (err != EEXIST) break;
  }
  return Failed("cannot create a file in the folder of " + Quoted(target_), err);
}

Status AtomicFile::Commit() {
  if (done_) return Fail("cannot finish " + Quoted(target_) + ": it was already finished");
  if (durability_ == Durability::kSynced && ::fsync(fd_.get()) != 0) {
    return Failed("cannot write " + Quoted(target_) + " to the disk", errno);
  }
  // An unnamed file gets its temporary name only now, and keeps it only until
  // the rename: a writer killed before this leaves nothing behind.
  if (tempPath_.empty()) {
    TB_TRY(GiveName());
  }
  if (!fd_.Close()) return Failed("cannot finish writing " + Quoted(target_), errno);
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    return Failed("cannot put " + Quoted(target_) + " in place", errno);
  }
  done_ = true;
  if (durability_ == Durability::kSynced) SyncFolder(FileOps::FolderOf(target_));
  return Ok();
}

void AtomicFile::Discard() {
  if (done_) return;
  done_ = true;
  fd_.reset();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

Failure AtomicFile::Failed(const std::string& what, int err) {
  Discard();
  return Fail(what + ": " + std::strerror(err));
}
