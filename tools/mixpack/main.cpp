// mixpack: the authoring tool for Tunebox skins and mixes.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/mixpack/MixpackCli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A file that asks for more memory than there is ends the command with a
  // word, never with an abort.
  try {
    return MixpackCli::Run(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
  } catch (const std::bad_alloc&) {
    std::cerr << "mixpack: not enough memory\n";
    return MixpackCli::kFailed;
  }
}
