/*
 * Talks to the X server directly for window positions, window ids, frame hints, screen density and
 * error handling. The window functions get the Xlib display and window from SDL, while the density
 * query opens a connection of its own. Builds without SDL's X11 driver keep the same functions,
 * which then report failure or zero, or do nothing.
 */
#include "platform/window/DisplayServer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#endif

namespace display_server {

bool ClientPosition(SDL_Window* window, Point& at) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL checks this version before filling the structure, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  ::Window child = 0;
  int x = 0, y = 0;
  // Translating the window's own (0, 0) to the root window gives the screen position; the call
  // fails if the two are on different screens.
  if (!XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x,
                             &y, &child))
    return false;
  at = Point{x, y};
  return true;
#else
  (void)window, (void)at;
  return false;
#endif
}

void FixedSizeFrame(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  // Flags, functions, decorations, input mode, status (the Motif layout).
  constexpr long kFunctions = 1, kDecorations = 2;
  constexpr long kFuncMove = 4, kFuncMinimize = 8, kFuncClose = 32;
  constexpr long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;
  long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncMinimize | kFuncClose,
                   kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  // Format 32 data is passed to Xlib as an array of long, even where long has 64 bits, so the
  // element type of hints must stay long.
  XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  // Sends the buffered request now, so that it doesn't wait for later Xlib traffic.
  XFlush(display);
#else
  (void)window;
#endif
}

uint64_t WindowId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<uint64_t>(info.info.x11.window);
#else
  (void)window;
#endif
  return 0;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

constexpr double kMillimetresPerInch = 25.4;

// "Xft.dpi" of the server's resource database (xrdb), 0 when unset.
int ResourceDpi(Display* display) {
  // The string belongs to Xlib and must not be freed; it is null when the server has no resource
  // property.
  const char* resources = XResourceManagerString(display);
  if (!resources) return 0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return 0;
  char* type = nullptr;
  XrmValue value{};
  int dpi = 0;
  // The value points into the database, so it is converted before the database is destroyed.
  // "95.6" becomes 96, and text that isn't a number becomes 0.
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr &&
      std::strcmp(type, "String") == 0)
    dpi = static_cast<int>(std::lround(std::strtod(value.addr, nullptr)));
  XrmDestroyDatabase(db);
  return dpi > 0 ? dpi : 0;
}

int PhysicalDpi(Display* display) {
  const int screen = DefaultScreen(display);
  const int mm = DisplayWidthMM(display, screen);
  // Some displays report no physical size, and dividing by it must be avoided.
  if (mm <= 0) return 0;
  // For example, 1920 pixels across 508 mm give 96.
  return static_cast<int>(std::lround(DisplayWidth(display, screen) * kMillimetresPerInch / mm));
}

}  // namespace
#endif

int ScreenDpi() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Asked before any window exists, so on a connection of its own.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  int dpi = ResourceDpi(display);
  if (dpi == 0) dpi = PhysicalDpi(display);
  XCloseDisplay(display);
  return dpi;
#else
  return 0;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Set once, before anything can fail; read by whichever thread Xlib reports on.
XErrorHandler previousHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  // Both conditions must hold: a BadWindow from another request still reaches the previous
  // handler. Xlib ignores the returned value.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace
#endif

void TolerateEventsToGoneWindows() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // A second install would have the handler call itself through SDL's.
  static const bool installed = [] {
    previousHandler = XSetErrorHandler(&OnXError);
    return true;
  }();
  (void)installed;
#endif
}

}  // namespace display_server
