// mixpack: the authoring tool for Tunebox skins and mixes.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/mixpack/MixpackCli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return MixpackCli::Run(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
