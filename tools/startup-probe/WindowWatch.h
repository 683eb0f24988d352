// WindowWatch: follows the top-level windows of one X display from the root
// window's structure events and notes when a given process's first top-level
// window is mapped, becomes viewable and is first exposed. It must be armed
// (the constructor selects and syncs) before the process starts, so no window
// of it can appear unseen.
// Thread contract: one thread makes it, feeds it events and reads it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>

class WindowWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // The first moment of each kind on the program's window.
  struct Moments {
    std::optional<Clock::time_point> map;         // its MapNotify (the manager granted the map)
    std::optional<Clock::time_point> viewable;    // it and every ancestor mapped
    std::optional<Clock::time_point> visibility;  // the server's VisibilityNotify
    std::optional<Clock::time_point> expose;      // its first Expose
  };

  explicit WindowWatch(Display* display);
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Whose window to wait for, set before the first DrainEvents; pid 0 takes
  // the first top-level window of anyone (no _NET_WM_PID check).
  void SetProgram(pid_t pid) { pid_ = pid; }
  // Handles every event already queued; `now` is when the connection woke us.
  void DrainEvents(Clock::time_point now);
  const Moments& moments() const { return moments_; }
  bool Complete() const { return moments_.viewable && moments_.visibility && moments_.expose; }

 private:
  void Handle(const XEvent& event, Clock::time_point now);
  void Follow(Window window, Clock::time_point now);
  void OnMap(Window window, Clock::time_point now);
  bool IsProgramWindow(Window window);
  bool ShowsNow(Window window);

  Display* display_;
  pid_t pid_ = 0;
  Atom netWmPid_;
  std::set<Window> followed_;  // top-level windows created since arming
  std::set<Window> frames_;    // the window manager's frames around them
  Window program_ = None;      // the program's window once one is mapped
  Moments moments_;
};
