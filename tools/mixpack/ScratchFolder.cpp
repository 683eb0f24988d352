/*
 * Makes a uniquely named folder and deletes it when its owner is destroyed.
 */
#include "tools/mixpack/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

Result<ScratchFolder> ScratchFolder::Create(const std::string& tag) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / ("mixpack-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces the X's inside pattern, which then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    return Fail("cannot make a scratch folder in " + base.string() + ": " + std::strerror(errno));
  return ScratchFolder(pattern);
}

ScratchFolder::~ScratchFolder() {
  // A moved-from object has no path and must delete nothing.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
