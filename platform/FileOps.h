// FileOps: the file system services the programs use: existence, deletion
// (with the reason of a refusal, so the caller can raise its file error),
// folder creation, listing a folder by a wildcard pattern, opening a file for
// reading that is sure to be a regular file, and the plain descriptor calls
// (open, write everything) with their retries in one place.
// Thread contract: free of shared state; safe on any thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/UniqueFd.h"

struct FolderEntry {
  std::string name;  // the entry's name, no folder
  bool isFolder = false;
};

class FileOps {
 public:
  // A regular file (or a link to one) exists at the path.
  static bool FileExists(const std::string& path);
  static bool FolderExists(const std::string& path);
  // Removes a file. Fails when the system refuses (missing file, no right, a
  // folder), saying why and naming the path.
  static Status Delete(const std::string& path);
  // Creates one folder; true when it exists afterwards.
  static bool CreateFolder(const std::string& path);
  // Creates a folder and the folders above it that are missing (mkdir -p);
  // true when it exists afterwards.
  static bool CreateFolders(const std::string& path);
  // The entries of a folder whose names match a wildcard pattern ('*', '?',
  // case-insensitive, a leading dot not special, as a Windows search does),
  // sorted by name, without "." and "..". An unreadable folder lists nothing. Listing stops at
  // kMaxListEntries so a huge folder cannot exhaust memory.
  static constexpr size_t kMaxListEntries = 100000;
  static std::vector<FolderEntry> ListFolder(const std::string& folder, const std::string& pattern);
  // Case-insensitive wildcard match, as ListFolder uses.
  static bool Matches(const std::string& name, const std::string& pattern);

  // The folder part of a path: "." for a bare name, "/" for a name in the root.
  static std::string FolderOf(const std::string& path);
  // The part after the last slash.
  static std::string NameOf(const std::string& path);

  // open() with O_CLOEXEC added, retried when a signal interrupts it. Invalid
  // on failure, errno then says why.
  static UniqueFd Open(const std::string& path, int flags, mode_t mode = 0);
  // Writes all `size` bytes, going on after short writes and interrupted
  // calls. False when the system refuses; errno then says why.
  static bool WriteAll(int fd, const void* data, size_t size);

  struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using FilePtr = std::unique_ptr<std::FILE, FileClose>;
  struct OpenFile {
    FilePtr file;
    uint64_t size = 0;  // the file's length when it was opened
  };
  // Opens a regular file for binary reading ("rb"). The path is opened
  // without blocking and its type checked on the descriptor before anything
  // is read, so a FIFO, a device or a folder named as a file is refused at
  // once instead of hanging the reader. Fails with the system's reason, or
  // "not a regular file".
  static Result<OpenFile> OpenRegularFile(const std::string& path);
};
