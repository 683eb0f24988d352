// TerminationSignals: SIGTERM, SIGINT and SIGHUP end the player the way
// closing it does: every message loop quits, the main window is destroyed in
// order and the program returns its exit status. The signals are blocked in
// every thread and taken by one watcher thread with sigwait, which only posts
// the quit (posting is safe from any thread; a signal handler could not).
// Thread contract: Install on the main thread before any other thread starts
// (threads inherit the blocked set); the watcher thread runs to process end.
#pragma once

class TerminationSignals {
 public:
  // False when the watcher cannot be started (the signals then keep their
  // ordinary effect).
  static bool Install();
};
