// ProcessFolder: a fuzz target's scratch folder, made on the first call and
// kept for the process (memory-backed where the machine has /dev/shm: a load
// writes tens of files an input), removed with its contents at exit.
// Thread contract: the fuzz target's one thread.
#pragma once

#include <string>

namespace fuzzpack {

// <shm or /tmp>/tb-fuzz-<tag>-XXXXXX; aborts when it cannot be made. Every
// call returns the folder of the first.
const std::string& ProcessFolder(const char* tag);

}  // namespace fuzzpack
