#include "platform/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool FileOps::FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileOps::FolderExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status FileOps::Delete(const std::string& path) {
  if (FolderExists(path)) return Fail("cannot delete " + path + ": it is a folder");
  if (unlink(path.c_str()) == 0) return Ok();
  return Fail("cannot delete " + path + ": " + std::strerror(errno));
}

bool FileOps::CreateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // EEXIST is also reported when a file has the name, so only an existing folder counts as
  // success.
  return errno == EEXIST && FolderExists(path);
}

bool FileOps::CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  const size_t slash = path.find_last_not_of('/') == std::string::npos
                           ? std::string::npos
                           : path.rfind('/', path.find_last_not_of('/'));
  if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash)))
    return false;
  return CreateFolder(path);
}

bool FileOps::Matches(const std::string& name, const std::string& pattern) {
  // "*.*" means every name, dotted or not, as in a Windows file search.
  if (pattern == "*" || pattern == "*.*") return true;
  // A leading dot is an ordinary character there, as in a Windows search.
  return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<FolderEntry> FileOps::ListFolder(const std::string& folder,
                                             const std::string& pattern) {
  std::vector<FolderEntry> out;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!Matches(name, pattern)) continue;
    out.push_back(FolderEntry{name, FolderExists(folder + "/" + name)});
    // The cap counts matching entries and applies before the sort, so in a larger folder the
    // directory's own order decides which names are kept. Leaving by break still reaches closedir.
    if (out.size() >= kMaxListEntries) break;
  }
  closedir(dir);
  // Names compare by character code, so "B" sorts before "a" although matching ignores case.
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

// Purely textual: "a/b/c" gives "a/b", and "a/b/" gives "a/b" as well.
std::string FileOps::FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string FileOps::NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

UniqueFd FileOps::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

bool FileOps::WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      // An interrupted call that returned -1 wrote nothing, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {  // no progress and no reason: never spin on it
      errno = EIO;
      return false;
    }
    // After a short write only the rest remains: if 4 of 10 bytes were taken, the next call offers
    // 6 from offset 4.
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

Result<FileOps::OpenFile> FileOps::OpenRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
  UniqueFd fd = Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return Fail(std::strerror(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return Fail(S_ISDIR(st.st_mode) ? "a folder, not a regular file" : "not a regular file");
  // Reads of a regular file never block anyway; clearing the flag keeps the
  // stream's reads ordinary.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Fail(std::strerror(errno));
  FilePtr file(fdopen(fd.get(), "rb"));
  if (!file) return Fail(std::strerror(errno));
  fd.release();  // the stream owns it now
  return OpenFile{std::move(file), static_cast<uint64_t>(st.st_size)};
}
