/*
 * Opens the trace file once, on the first Get, and turns each Mark into a single formatted write.
 */
#include "player/shell/TickTrace.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/FileOps.h"

TickTrace& TickTrace::Get() {
  static TickTrace trace([] {
    const char* path = std::getenv(kVariable);
    return std::string(path ? path : "");
  }());
  return trace;
}

TickTrace::TickTrace(const std::string& path) {
  if (!path.empty()) file_ = FileOps::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

void TickTrace::Mark(const char* event) {
  if (!on()) return;
  // The clock is read before formatting and writing, so their cost stays out of this mark's time.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%s %lld\n", event, ns);
  // snprintf returns the full length wanted, which can exceed the buffer; the cap keeps the write
  // within the 95 characters it can hold.
  if (n > 0) FileOps::WriteAll(file_.get(), line, std::min<size_t>(n, sizeof line - 1));
}
