// ScratchFolder: a folder of the tool's own in the temporary folder, made
// with a unique name and removed with everything in it when the object goes:
// the skins folder and program folder a headless playback works in.
// Thread contract: a plain value owned by one thread.
#pragma once

#include <string>

#include "platform/Result.h"

class ScratchFolder {
 public:
  // <temporary folder>/mixpack-<tag>-XXXXXX.
  static Result<ScratchFolder> Create(const std::string& tag);
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::string& path() const { return path_; }

 private:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};
