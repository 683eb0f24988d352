// TempFolder: a folder of the test's own in the temporary folder, made with a
// unique name (cases run in parallel processes, and two build trees may run at
// once) and removed with everything in it when the object goes. It is the
// program's ScratchFolder, made at construction or not at all.
// Thread contract: a plain value; the folder belongs to whoever holds it.
#pragma once

#include <string>

#include "platform/ScratchFolder.h"

class TempFolder {
 public:
  // Makes <temporary folder>/tunebox-<tag>-XXXXXX; throws std::runtime_error
  // when it cannot (a test then fails with the reason).
  explicit TempFolder(const std::string& tag = "test");

  const std::string& path() const { return folder_.path(); }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path() + "/" + name; }

 private:
  ScratchFolder folder_;
};
