// The main of every test program. Each process gets a settings hive, a cache
// and a data folder of its own in a private folder: CTest runs the cases in
// parallel processes, and no test may read or write the user's own settings,
// working files or skins, whoever starts the program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/TempFolder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const TempFolder settings("settings");
  ::setenv("TUNEBOX_REGISTRY", (settings / "registry.ini").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (settings / "cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (settings / "data").c_str(), 1);
  return RUN_ALL_TESTS();
}
