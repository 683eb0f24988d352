// DisplayServer: what the layer asks the display server itself about an SDL
// window, where SDL's own record cannot be trusted. Free functions: the X11
// headers they need name a type "Window" and so stay out of the layer's files.
// Thread contract: user-interface thread only (SDL's video calls stay there).
#pragma once

#include <cstdint>

#include "platform/window/Input.h"

struct SDL_Window;

namespace display_server {

// The client area's position on the screen as the server has it now; false
// when the window is not on an X11 display.
bool ClientPosition(SDL_Window* window, Point& at);
// The X window id; 0 when the window is not on an X11 display.
uint64_t WindowId(SDL_Window* window);
// The density the X server reports for its default screen, in dots per inch:
// the desktop's "Xft.dpi" resource where it is set (what the toolkits follow),
// else the screen's size in pixels over its physical size; 0 without an X11
// display or a size.
int ScreenDpi();
// Makes an X error of an event sent to a window that no longer exists (what
// XSendEvent reports as BadWindow) harmless instead of the end of the
// program; every other error goes to the handler that was there (SDL's, which
// ends the program). Once per process; call it after SDL's video is up.
//
// SDL wakes its own wait by sending an event to its newest window over a
// second connection, also for events that came in during the wait. A dialog
// that a click or a key closes is often that window: when the server takes
// the destruction from the first connection before the wake-up from the
// second, the wake-up names a window that has gone, and Xlib's default
// handler would exit. No window of ours needs such an event any more.
void TolerateEventsToGoneWindows();
// Asks the window manager for a frame without the maximize and resize
// functions (Motif window manager hints, which the desktops' window
// managers honour): title, border, menu, minimize and close stay. Call it
// before the window is first shown; nothing without an X11 display.
void FixedSizeFrame(SDL_Window* window);

}  // namespace display_server
