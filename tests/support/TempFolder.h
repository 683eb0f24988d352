// TempFolder: a folder of the test's own in the temporary folder, made with a
// unique name (cases run in parallel processes, and two build trees may run at
// once) and removed with everything in it when the object goes.
// Thread contract: a plain value; the folder belongs to whoever holds it.
#pragma once

#include <string>

class TempFolder {
 public:
  // Makes <temporary folder>/tunebox-<tag>-XXXXXX; throws std::runtime_error
  // when it cannot (a test then fails with the reason).
  explicit TempFolder(const std::string& tag = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
