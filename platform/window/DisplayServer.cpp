#include "platform/window/DisplayServer.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace display_server {

bool ClientPosition(SDL_Window* window, Point& at) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  ::Window child = 0;
  int x = 0, y = 0;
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

}  // namespace display_server
