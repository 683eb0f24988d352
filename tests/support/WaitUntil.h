// WaitUntil: the tests' one wait for what another thread or process makes
// true. It checks the condition until it holds or the limit passes; the limit
// is a bound for broken code (so a test fails instead of hanging), never a
// time anything is expected to take. Between checks it runs `between` (a test
// on the user-interface thread passes its message pump) and yields briefly.
// Thread contract: the calling thread; `done` and `between` run on it.
#pragma once

#include <chrono>
#include <functional>

constexpr std::chrono::milliseconds kWaitUntilLimit{20000};

// True once `done` holds; false when it still does not after `limit`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitUntilLimit,
               const std::function<void()>& between = {});
