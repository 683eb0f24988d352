#include "tests/fuzz/support/ProcessFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fuzzpack {

const std::string& ProcessFolder(const char* tag) {
  // A pointer, so no destructor runs before the clean-up at exit.
  static const std::string* dir = [tag] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += std::string("/tb-fuzz-") + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*dir, ignored);
    });
    return new std::string(pattern);
  }();
  return *dir;
}

}  // namespace fuzzpack
