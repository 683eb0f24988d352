// BusDaemon: a D-Bus daemon of a test's own at a socket in a folder the test
// gives, for a case that ends its bus or must not share the suite's. The
// socket file appears when the daemon binds it, before it listens, and a
// client that connects in between is refused; the daemon prints its address
// only once it listens, so that is what the constructor waits for.
// Thread contract: the test's own thread.
#pragma once

#include <string>

#include "tests/support/ChildProcess.h"

class BusDaemon {
 public:
  // Starts dbus-daemon with its socket at <folder>/bus and returns once it
  // listens, or once it has ended or a bound for a broken daemon has passed
  // (ready() then says false).
  explicit BusDaemon(const std::string& folder);
  BusDaemon(const BusDaemon&) = delete;
  BusDaemon& operator=(const BusDaemon&) = delete;

  bool ready() const { return ready_; }
  // unix:path=<folder>/bus
  const std::string& address() const { return address_; }
  // SIGTERM ends the bus the way a logout does.
  void Signal(int signal) const { process_.Signal(signal); }

 private:
  bool WaitUntilListening();

  std::string printed_;  // where the daemon prints its address
  std::string address_;
  ChildProcess process_;
  bool ready_ = false;
};
