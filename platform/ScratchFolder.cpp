/*
 * A non-empty path_ marks ownership: Create fills it through mkdtemp, moves hand it on, and Remove
 * deletes the tree.
 */
#include "platform/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

Result<ScratchFolder> ScratchFolder::Create(const std::string& tag) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (tag + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr)
    return Fail("cannot make a scratch folder in " + base.string() + ": " + std::strerror(errno));
  return ScratchFolder(pattern);
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    // A moved-from string may keep its text; other's destructor would then delete this folder.
    other.path_.clear();
  }
  return *this;
}

ScratchFolder::~ScratchFolder() {
  Remove();
}

void ScratchFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}
