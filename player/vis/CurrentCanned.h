// CurrentCanned: the one live canned visualization (currentCanned) and the
// guard between the feedback thread, which creates and destroys it, and the
// user-interface thread, which ticks it.
//
// A tick holds a CurrentCanned for its whole length:
//
//   CurrentCanned canned;          // takes the guard
//   if (CannedHandler* c = canned.get()) {
//     ... cues change c's members ...
//     c->BeginFrame(); c->DrawStamp(seq); c->Present();
//   }                               // guard released at the end of the scope
//
// The handler's destructor clears currentCanned under the same guard before
// anything of it is freed, so a tick never starts on a handler being
// destroyed, and destruction waits for a running tick to end. So a tick must
// never wait for the engine's feedback thread while it holds the guard (the
// engine's requests are queued, so issuing one is fine; waiting for it is not).
// Thread contract: any thread; the guard is recursive, so a tick may nest
// accesses on its own thread.
#pragma once

#include <mutex>

class CannedHandler;

class CurrentCanned {
 public:
  CurrentCanned();
  ~CurrentCanned();
  CurrentCanned(const CurrentCanned&) = delete;
  CurrentCanned& operator=(const CurrentCanned&) = delete;

  // The live canned handler, or null; valid while this object lives.
  CannedHandler* get() const;
  CannedHandler* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

  // Feedback thread: makes handler the current one (null for none).
  static void Set(CannedHandler* handler);
  // Clears currentCanned when it is handler; waits for a running tick.
  static void Release(CannedHandler* handler);
  // Reads currentCanned under the guard; for checks only, the handler may
  // be gone as soon as this returns.
  static bool Exists();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};
