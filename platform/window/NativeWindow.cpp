#include "platform/window/NativeWindow.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/window/DisplayServer.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

namespace {

SDL_Window* Sdl(void* w) {
  return static_cast<SDL_Window*>(w);
}

// An alpha mask of the region: opaque inside, clear outside.
SDL_Surface* ShapeSurface(const Region& shape, int width, int height) {
  SDL_Surface* mask =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!mask) return nullptr;
  SDL_FillRect(mask, nullptr, 0);
  for (const Rect& r : shape.Rects()) {
    SDL_Rect s{r.left, r.top, r.Width(), r.Height()};
    SDL_FillRect(mask, &s, 0xFFFFFFFFu);
  }
  return mask;
}

bool ApplyShape(SDL_Window* window, const Region& shape, int width, int height) {
  SDL_Surface* mask = ShapeSurface(shape, width, height);
  if (!mask) return false;
  SDL_WindowShapeMode mode;
  mode.mode = ShapeModeBinarizeAlpha;
  mode.parameters.binarizationCutoff = 128;
  const bool ok = SDL_SetWindowShape(window, mask, &mode) == 0;
  SDL_FreeSurface(mask);
  return ok;
}

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Create(const std::string& title, const Rect& r,
                                                   const Region* shape, uint32_t style) {
  WindowSystem::Get();  // SDL video is up from here on
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!(style & kStyleCaption)) flags |= SDL_WINDOW_BORDERLESS;
  if (style & kStyleToolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
  if (style & kStyleTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  const int w = std::max(1, r.Width()), h = std::max(1, r.Height());
  std::unique_ptr<NativeWindow> made(new NativeWindow());
  SDL_Window* window = nullptr;
  if (shape && WindowSystem::Get().capabilities().shapes) {
    window = SDL_CreateShapedWindow(title.c_str(), 0, 0, w, h, flags);
    if (window && ApplyShape(window, *shape, w, h)) {
      made->shaped_ = true;
    } else if (window) {
      SDL_DestroyWindow(window);
      window = nullptr;
    }
  }
  if (!window) window = SDL_CreateWindow(title.c_str(), r.left, r.top, w, h, flags);
  if (!window) return nullptr;
  // A shaped window starts far off screen: place it now that it has its shape.
  SDL_SetWindowPosition(window, r.left, r.top);
  made->at_ = Point{r.left, r.top};
  made->window_ = window;
  made->id_ = SDL_GetWindowID(window);
  return made;
}

NativeWindow::~NativeWindow() {
  if (window_) SDL_DestroyWindow(Sdl(window_));
}

void NativeWindow::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(Sdl(window_), title.c_str());
}

void NativeWindow::Move(const Rect& r) {
  at_ = Point{r.left, r.top};
  int w = 0, h = 0;
  SDL_GetWindowSize(Sdl(window_), &w, &h);
  if (w != r.Width() || h != r.Height())
    SDL_SetWindowSize(Sdl(window_), std::max(1, r.Width()), std::max(1, r.Height()));
  SDL_SetWindowPosition(Sdl(window_), r.left, r.top);
}

void NativeWindow::KeepPosition() {
  if (QueryPosition() != at_) SDL_SetWindowPosition(Sdl(window_), at_.x, at_.y);
}

Point NativeWindow::QueryPosition() const {
  Point p;
  if (display_server::ClientPosition(Sdl(window_), p)) return p;
  SDL_GetWindowPosition(Sdl(window_), &p.x, &p.y);
  return p;
}

uint64_t NativeWindow::SystemId() const {
  return display_server::WindowId(Sdl(window_));
}

bool NativeWindow::SetShape(const Region& shape, int width, int height) {
  if (!shaped_) return false;
  const bool ok = ApplyShape(Sdl(window_), shape, width, height);
  KeepPosition();  // SDL puts a reshaped window back where it last had it
  return ok;
}

void NativeWindow::Show(bool show) {
  if (!show) {
    SDL_HideWindow(Sdl(window_));
    return;
  }
  KeepPosition();
  SDL_ShowWindow(Sdl(window_));
}

void NativeWindow::SetTopmost(bool on) {
  SDL_SetWindowAlwaysOnTop(Sdl(window_), on ? SDL_TRUE : SDL_FALSE);
}
void NativeWindow::Minimize() {
  SDL_MinimizeWindow(Sdl(window_));
}
void NativeWindow::Restore() {
  SDL_RestoreWindow(Sdl(window_));
}
void NativeWindow::Raise() {
  SDL_RaiseWindow(Sdl(window_));
}

void NativeWindow::SetOwner(NativeWindow* owner) {
  if (owner) SDL_SetWindowModalFor(Sdl(window_), Sdl(owner->window_));
}

void NativeWindow::SetIcon(const Surface& icon) {
  if (icon.empty()) return;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, icon.width(), icon.height(), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  for (int y = 0; y < icon.height(); ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                            static_cast<size_t>(y) * s->pitch);
    const uint32_t* src = icon.RowFromTop(y);
    for (int x = 0; x < icon.width(); ++x) dst[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
  }
  SDL_SetWindowIcon(Sdl(window_), s);
  SDL_FreeSurface(s);
}

void NativeWindow::Present(const Surface& pixels) {
  SDL_Surface* screen = SDL_GetWindowSurface(Sdl(window_));
  if (!screen || pixels.empty()) return;
  const int w = std::min(screen->w, pixels.width());
  const int h = std::min(screen->h, pixels.height());
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  if (screen->format->format == SDL_PIXELFORMAT_RGB888 ||
      screen->format->format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(screen->pixels) + static_cast<size_t>(y) * screen->pitch,
                  pixels.RowFromTop(y), static_cast<size_t>(w) * 4);
  } else {
    // Rows of a top-down surface are contiguous, so one conversion does.
    const Surface& top = pixels;
    if (top.rowOrder() == RowOrder::TopDown)
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, top.data(), top.pitch() * 4,
                        screen->format->format, screen->pixels, screen->pitch);
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  SDL_UpdateWindowSurface(Sdl(window_));
  ReportFirstFrame();
}

void NativeWindow::ReportFirstFrame() {
  // For the start-up benchmark: when the first frame reached the display
  // server, on the wall clock a script can compare with its own start time.
  static bool reported = false;
  if (reported || !std::getenv("TUNEBOX_REPORT_FIRST_FRAME")) return;
  reported = true;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "first frame %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}
