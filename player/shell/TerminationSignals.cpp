#include "player/shell/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "platform/ThreadName.h"
#include "platform/window/MessageQueue.h"

namespace {

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void Watch(sigset_t set) {
  for (;;) {
    int signal = 0;
    // Supervisors often send the same signal twice at once (to the process and
    // to its group): a repeat only asks again. SIGKILL stays for the stuck.
    if (sigwait(&set, &signal) == 0) PostQuitMessage(0);
  }
}

}  // namespace

bool TerminationSignals::Install() {
  const sigset_t set = WatchedSignals();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return false;
  try {
    std::thread([set] {
      ThreadName::Set("tb-signals");
      Watch(set);
    }).detach();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return false;
  }
  return true;
}
