/*
 * Resolves the executable's folder once, through a static initialised on the first call, and
 * builds paths on it.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>

const std::string& ProgramFolder::Path() {
  static const std::string path = [] {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string(".");
    // readlink writes no terminating zero, so the returned length delimits the text.
    std::string exe(buffer, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
  }();
  return path;
}

std::string ProgramFolder::Join(std::string_view name) {
  const std::string& folder = Path();
  std::string out = folder;
  // The root folder already ends in a slash; the test avoids "//name".
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}
