// StagedFile: a file written under a temporary name beside its final path and
// renamed into place only when it is complete, so a reader never sees half of it.
// Thread contract: owned by one thread.
#pragma once

#include <string>

#include "platform/Result.h"

class StagedFile {
 public:
  // Creates the temporary file in the final path's folder (same file system,
  // so the rename is atomic). Permissions follow the umask like a plain create.
  static Result<StagedFile> Create(const std::string& finalPath);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~StagedFile();

  int fd() const { return fd_; }
  const std::string& tempPath() const { return tempPath_; }

  // Closes the file and renames it over the final path (replacing an older file).
  Result<bool> Commit();
  // Closes and removes the temporary file.
  void Discard();

 private:
  StagedFile(std::string finalPath, std::string tempPath, int fd);

  std::string finalPath_;
  std::string tempPath_;
  int fd_ = -1;
  bool done_ = false;
};
