// ScratchFolder: a private folder (mode 0700, a unique name) in the temporary
// folder, removed with everything in it when the object goes: the skins and
// program folder a headless playback of the authoring tool works in, or the
// player's skin pictures when the user's cache cannot be written.
// Thread contract: a plain value owned by one thread.
#pragma once

#include <string>

#include "platform/Result.h"

class ScratchFolder {
 public:
  // None yet.
  ScratchFolder() = default;
  // <temporary folder>/<tag>-XXXXXX.
  static Result<ScratchFolder> Create(const std::string& tag);
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // Empty when there is none.
  const std::string& path() const { return path_; }

 private:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
  void Remove();
  std::string path_;
};
