/*
 * Starts the program again under dbus-run-session with its own arguments, unless the marker
 * variable shows that this has been done. A successful exec replaces the process, so the first
 * start never returns from Enter.
 */
#include "tests/support/PrivateSessionBus.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

bool PrivateSessionBus::Enter() {
  if (const char* marked = std::getenv(kMarker); marked && *marked) return true;
  // The arguments as the kernel has them: this runs before main.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    // Each argument ends in a zero byte, so an empty one between two zero bytes is kept.
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || args.empty()) {
    std::fprintf(stderr, "cannot find this test program to run it on a private bus\n");
    _exit(1);
  }
  self[n] = '\0';
  args[0] = self;
  std::vector<char*> argv{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  // These pointers lead into the strings of args, which must stay unchanged until the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::setenv(kMarker, "1", 1);
  // The marker set above is inherited through the exec; without it each start would launch
  // another.
  execvp(argv[0], argv.data());
  std::fprintf(stderr, "cannot run dbus-run-session (Debian package dbus-daemon): %m\n");
  _exit(1);
}
