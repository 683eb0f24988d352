// PrivateSessionBus: makes a test program run on a session bus of its own.
// Called from a suite's static initialisation, Enter runs the program again
// under dbus-run-session (once: a variable marks the second start), so every
// process CTest starts, one per case, gets a fresh bus that no other test and
// no desktop shares.
// Thread contract: before main, on the only thread.
#pragma once

class PrivateSessionBus {
 public:
  static constexpr char kMarker[] = "TUNEBOX_PRIVATE_SESSION_BUS";
  // Returns only on the private bus; a program that cannot be run again ends
  // with a message naming the missing package.
  static bool Enter();
};
