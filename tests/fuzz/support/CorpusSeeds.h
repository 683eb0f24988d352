// SeedEmptyCorpus: gives a fuzz target's corpus folder its seeds when it is
// empty, so a first run starts from valid inputs rather than from nothing.
// Thread contract: the fuzz target's one thread, from LLVMFuzzerInitialize.
#pragma once

#include <filesystem>
#include <functional>

namespace fuzzpack {

// Calls writeSeeds with the first folder among the command's arguments (the
// one libFuzzer also writes to) when that folder exists and is empty.
void SeedEmptyCorpus(int argc, char** argv,
                     const std::function<void(const std::filesystem::path&)>& writeSeeds);

}  // namespace fuzzpack
