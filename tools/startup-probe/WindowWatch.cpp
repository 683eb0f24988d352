#include "tools/startup-probe/WindowWatch.h"

#include <X11/Xatom.h>

namespace {

// A followed window can be destroyed between its event and our request about
// it; such errors say only that it is gone.
int IgnoreGoneWindows(Display*, XErrorEvent*) {
  return 0;
}

constexpr long kFollowedEvents = StructureNotifyMask | VisibilityChangeMask | ExposureMask;

}  // namespace

WindowWatch::WindowWatch(Display* display)
    : display_(display), netWmPid_(XInternAtom(display, "_NET_WM_PID", False)) {
  XSetErrorHandler(IgnoreGoneWindows);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

void WindowWatch::DrainEvents(Clock::time_point now) {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    Handle(event, now);
  }
}

void WindowWatch::Handle(const XEvent& event, Clock::time_point now) {
  const Window root = DefaultRootWindow(display_);
  switch (event.type) {
    case CreateNotify:
      if (event.xcreatewindow.parent == root) Follow(event.xcreatewindow.window, now);
      break;
    case ReparentNotify:
      // A managed window moves into the manager's frame: the frame is no
      // candidate itself (it carries no _NET_WM_PID, but a pid-less watch
      // would take it).
      if (followed_.count(event.xreparent.window) && event.xreparent.parent != root)
        frames_.insert(event.xreparent.parent);
      break;
    case MapNotify:
      OnMap(event.xmap.window, now);
      break;
    case VisibilityNotify:
      if (event.xvisibility.window == program_ && !moments_.visibility &&
          event.xvisibility.state != VisibilityFullyObscured)
        moments_.visibility = now;
      break;
    case Expose:
      if (event.xexpose.window == program_ && !moments_.expose) moments_.expose = now;
      break;
    case DestroyNotify:
      followed_.erase(event.xdestroywindow.window);
      frames_.erase(event.xdestroywindow.window);
      break;
    default:
      break;
  }
}

void WindowWatch::Follow(Window window, Clock::time_point now) {
  followed_.insert(window);
  XSelectInput(display_, window, kFollowedEvents);
  // The program may have mapped it before our selection reached the server;
  // then its map is taken as now (late by that round trip at most).
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state != IsUnmapped)
    OnMap(window, now);
}

void WindowWatch::OnMap(Window window, Clock::time_point now) {
  if (program_ == None && followed_.count(window) && !frames_.count(window) &&
      IsProgramWindow(window)) {
    program_ = window;
    moments_.map = now;
  }
  // Any map (the window's own or its frame's) may be the one that makes it viewable.
  if (program_ != None && !moments_.viewable && ShowsNow(program_)) moments_.viewable = now;
}

bool WindowWatch::IsProgramWindow(Window window) {
  if (pid_ == 0) return true;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(display_, window, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 1)
    ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid_;
  if (data != nullptr) XFree(data);
  return ours;
}

bool WindowWatch::ShowsNow(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}
