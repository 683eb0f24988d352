#include "tests/support/WaitUntil.h"

#include <thread>

namespace {

// Short enough not to slow a test, long enough not to spin a core away from
// the thread being waited for.
constexpr std::chrono::milliseconds kPoll{1};

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               const std::function<void()>& between) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    if (between) between();
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}
