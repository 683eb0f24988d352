#include "tests/fuzz/support/CorpusSeeds.h"

#include <system_error>

namespace fuzzpack {

void SeedEmptyCorpus(int argc, char** argv,
                     const std::function<void(const std::filesystem::path&)>& writeSeeds) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') continue;
    std::error_code err;
    if (std::filesystem::is_directory(arg, err) && std::filesystem::is_empty(arg, err))
      writeSeeds(arg);
    break;  // only the first corpus folder, where libFuzzer also writes
  }
}

}  // namespace fuzzpack
