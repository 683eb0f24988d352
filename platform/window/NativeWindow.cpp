#include "platform/window/NativeWindow.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/window/DisplayServer.h"
#include "platform/window/PixelScale.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

namespace {

// The header keeps the window as an untyped pointer, so its users need no SDL header; the type
// comes back here.
SDL_Window* Sdl(void* w) {
  return static_cast<SDL_Window*>(w);
}

// An alpha mask of the region: opaque inside, clear outside.
SDL_Surface* ShapeSurface(const Region& shape, int width, int height) {
  // The caller owns the mask and frees it. Null means SDL could not make one.
  SDL_Surface* mask =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!mask) return nullptr;
  SDL_FillRect(mask, nullptr, 0);
  for (const Rect& r : shape.Rects()) {
    SDL_Rect s{r.left, r.top, r.Width(), r.Height()};
    // SDL cuts a fill at the surface's edge, so a rectangle reaching past the given size cannot
    // write outside the mask.
    SDL_FillRect(mask, &s, 0xFFFFFFFFu);
  }
  return mask;
}

bool ApplyShape(SDL_Window* window, const Region& shape, int width, int height) {
  SDL_Surface* mask = ShapeSurface(shape, width, height);
  if (!mask) return false;
  SDL_WindowShapeMode mode;
  mode.mode = ShapeModeBinarizeAlpha;
  // The mask holds just two alpha values, 0 and 255, so a cutoff halfway between them separates
  // inside from outside.
  mode.parameters.binarizationCutoff = 128;
  const bool ok = SDL_SetWindowShape(window, mask, &mode) == 0;
  // The mask is ours on both outcomes, so it is freed before the result is returned.
  SDL_FreeSurface(mask);
  return ok;
}

// Eight pixels at a time in the compiler's generic vectors, for the scans
// along a changed row.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

bool SameEight(const uint32_t* a, const uint32_t* b) {
  Pixels4 a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof a0);
  std::memcpy(&a1, a + 4, sizeof a1);
  std::memcpy(&b0, b, sizeof b0);
  std::memcpy(&b1, b + 4, sizeof b1);
  const Pixels4 d = (a0 ^ b0) | (a1 ^ b1);
  uint64_t lanes[2];
  std::memcpy(lanes, &d, sizeof lanes);
  return (lanes[0] | lanes[1]) == 0;
}

// The first pixel from x on (before end) where the rows differ; end if none.
int FirstChange(const uint32_t* a, const uint32_t* b, int x, int end) {
  while (x + 8 <= end && SameEight(a + x, b + x)) x += 8;
  while (x < end && a[x] == b[x]) ++x;
  return x;
}

// One past the last pixel before end (from begin on) where the rows differ;
// begin if none.
int LastChange(const uint32_t* a, const uint32_t* b, int begin, int end) {
  while (end - 8 >= begin && SameEight(a + end - 8, b + end - 8)) end -= 8;
  while (end > begin && a[end - 1] == b[end - 1]) --end;
  return end;
}

// A frame that changed in a few places sends those, in this many areas at
// most: more become their bounding box.
constexpr size_t kMaxChangedAreas = 8;

// Where `now` differs from `before` (a picture of the same size) inside
// `within`: runs of changed rows, each as wide as its changes reach. A running
// visualization changes its own rows only, so the rest is neither scaled nor
// sent again.
void ChangedAreas(const Surface& now, const Surface& before, const Rect& within,
                  std::vector<Rect>& areas) {
  areas.clear();
  const int left = std::max(0, within.left), right = std::min(now.width(), within.right);
  const int top = std::max(0, within.top), bottom = std::min(now.height(), within.bottom);
  if (left >= right) return;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* a = now.RowFromTop(y);
    const uint32_t* b = before.RowFromTop(y);
    if (std::memcmp(a + left, b + left, static_cast<size_t>(right - left) * 4) == 0) continue;
    const int x0 = FirstChange(a, b, left, right);
    const int x1 = LastChange(a, b, x0, right);
    if (!areas.empty() && areas.back().bottom == y) {
      Rect& run = areas.back();
      run.left = std::min(run.left, x0);
      run.right = std::max(run.right, x1);
      run.bottom = y + 1;
    } else {
      areas.push_back(Rect{x0, y, x1, y + 1});
    }
  }
  if (areas.size() > kMaxChangedAreas) {
    Region all;
    for (const Rect& r : areas) all.Union(Region(r));
    areas.assign(1, all.Bounds());
  }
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
  // Our framed windows never change size: the frame offers no maximize.
  if (style & kStyleCaption) display_server::FixedSizeFrame(window);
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
  // Recorded before any SDL call, so a later KeepPosition returns the window to the new place and
  // not the old one.
  at_ = Point{r.left, r.top};
  int w = 0, h = 0;
  SDL_GetWindowSize(Sdl(window_), &w, &h);
  // A move that keeps the size leaves stale_ alone, so the next present can still send just the
  // changes.
  if (w != r.Width() || h != r.Height()) {
    SDL_SetWindowSize(Sdl(window_), std::max(1, r.Width()), std::max(1, r.Height()));
    stale_ = true;
  }
  // Placed after the resize, because a size change can itself shift a shaped window.
  SDL_SetWindowPosition(Sdl(window_), r.left, r.top);
}

void NativeWindow::KeepPosition() {
  // The window is moved only if it is really elsewhere, which spares the display server a needless
  // request.
  if (QueryPosition() != at_) SDL_SetWindowPosition(Sdl(window_), at_.x, at_.y);
}

Point NativeWindow::QueryPosition() const {
  Point p;
  if (display_server::ClientPosition(Sdl(window_), p)) return p;
  // Without an answer from the display server, SDL's own record is the best there is.
  SDL_GetWindowPosition(Sdl(window_), &p.x, &p.y);
  return p;
}

uint64_t NativeWindow::SystemId() const {
  return display_server::WindowId(Sdl(window_));
}

bool NativeWindow::SetShape(const Region& shape, int width, int height) {
  if (!shaped_) return false;
  // The result speaks for the shape alone; the position is restored even when shaping failed.
  const bool ok = ApplyShape(Sdl(window_), shape, width, height);
  KeepPosition();  // SDL puts a reshaped window back where it last had it
  return ok;
}

void NativeWindow::Show(bool show) {
  if (!show) {
    SDL_HideWindow(Sdl(window_));
    return;
  }
  // Done while the window is still hidden, so it appears in the right place instead of jumping
  // there.
  KeepPosition();
  SDL_ShowWindow(Sdl(window_));
  // What the window showed before it was hidden is not relied on: the next present sends the whole
  // picture.
  stale_ = true;
}

void NativeWindow::SetTopmost(bool on) {
  SDL_SetWindowAlwaysOnTop(Sdl(window_), on ? SDL_TRUE : SDL_FALSE);
}
void NativeWindow::ReassertTopmost() {
  // SDL skips a change to the state it has recorded; through "off" it writes
  // the state anew (on a hidden X11 window, the property the manager reads
  // when the window is mapped).
  SDL_SetWindowAlwaysOnTop(Sdl(window_), SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(Sdl(window_), SDL_TRUE);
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
  // A null owner does nothing, so it does not undo an owner set earlier.
  if (owner) SDL_SetWindowModalFor(Sdl(window_), Sdl(owner->window_));
}

void NativeWindow::SetIcon(const Surface& icon) {
  if (icon.empty()) return;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, icon.width(), icon.height(), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  for (int y = 0; y < icon.height(); ++y) {
    // SDL's pitch counts bytes, so the row's address is worked out on a byte pointer before it is
    // used as pixels.
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                            static_cast<size_t>(y) * s->pitch);
    const uint32_t* src = icon.RowFromTop(y);
    // The picture's top byte carries no alpha, so every pixel is made opaque: 0x00123456 becomes
    // 0xFF123456.
    for (int x = 0; x < icon.width(); ++x) dst[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
  }
  // SDL makes its own copy of the icon, so ours can be freed right after.
  SDL_SetWindowIcon(Sdl(window_), s);
  SDL_FreeSurface(s);
}

void NativeWindow::Present(const Surface& pixels, int scale, const Rect* painted) {
  SDL_Surface* screen = SDL_GetWindowSurface(Sdl(window_));
  if (!screen || pixels.empty()) return;
  const bool direct = screen->format->format == SDL_PIXELFORMAT_RGB888 ||
                      screen->format->format == SDL_PIXELFORMAT_ARGB8888;
  const bool whole = !direct || stale_ || screen != shownScreen_ || scale != shownScale_ ||
                     pixels.width() != shown_.width() || pixels.height() != shown_.height();
  if (whole) {
    PresentWhole(screen, pixels, scale);
  } else if (!PresentChanges(screen, pixels, scale,
                             painted ? *painted : Rect{0, 0, pixels.width(), pixels.height()})) {
    return;  // the screen shows this already
  }
  ReportFirstFrame();
}

void NativeWindow::PresentWhole(SDL_Surface* screen, const Surface& pixels, int scale) {
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  if (screen->format->format == SDL_PIXELFORMAT_RGB888 ||
      screen->format->format == SDL_PIXELFORMAT_ARGB8888) {
    PixelScale::ScaleInto(pixels, scale, screen->pixels, static_cast<size_t>(screen->pitch),
                          screen->w, screen->h);
  } else {
    // Another layout: scaled into our own, converted from there (one call,
    // as the rows of a packed surface are contiguous).
    const int w = std::min(screen->w, pixels.width() * scale);
    // The smaller of window and scaled picture: 300 rows at scale 2 in a window 500 high give 500,
    // so the conversion stays within the screen.
    const int h = std::min(screen->h, pixels.height() * scale);
    if (auto scaled = Surface::Create(w, h)) {
      Surface s = scaled.take();
      // Surface counts its pitch in pixels while the scaler and SDL count bytes, hence the factor
      // of 4.
      PixelScale::ScaleInto(pixels, scale, s.data(), static_cast<size_t>(s.pitch()) * 4, w, h);
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, s.data(), s.pitch() * 4,
                        screen->format->format, screen->pixels, screen->pitch);
    }
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  SDL_UpdateWindowSurface(Sdl(window_));
  // These four lines make the picture the base for the next comparison. stale_ is cleared here and
  // not in PresentChanges, which runs only when it is already false.
  shown_ = pixels;
  shownScale_ = scale;
  shownScreen_ = screen;
  stale_ = false;
}

bool NativeWindow::PresentChanges(SDL_Surface* screen, const Surface& pixels, int scale,
                                  const Rect& painted) {
  std::vector<Rect>& areas = areas_;
  ChangedAreas(pixels, shown_, painted, areas);
  if (areas.empty()) return false;
  std::vector<SDL_Rect>& sent = sent_;
  sent.clear();
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  for (const Rect& a : areas) {
    PixelScale::ScaleAreaInto(pixels, a, scale, screen->pixels, static_cast<size_t>(screen->pitch),
                              screen->w, screen->h);
    const Rect s = PixelScale::ScaleRect(a, scale);
    const int right = std::min(s.right, screen->w), bottom = std::min(s.bottom, screen->h);
    if (s.left < right && s.top < bottom)
      sent.push_back(SDL_Rect{s.left, s.top, right - s.left, bottom - s.top});
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  if (!sent.empty())
    SDL_UpdateWindowSurfaceRects(Sdl(window_), sent.data(), static_cast<int>(sent.size()));
  for (const Rect& a : areas)
    for (int y = a.top; y < a.bottom; ++y)
      std::memcpy(shown_.RowFromTop(y) + a.left, pixels.RowFromTop(y) + a.left,
                  static_cast<size_t>(a.Width()) * 4);
  return true;
}

Surface NativeWindow::PresentedFrame() const {
  // This reads SDL's surface, not the display itself. An empty Surface means there was nothing to
  // read or no memory for the copy.
  SDL_Surface* screen = SDL_GetWindowSurface(Sdl(window_));
  if (!screen) return Surface();
  auto made = Surface::Create(screen->w, screen->h);
  if (!made) return Surface();
  Surface frame = made.take();
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  SDL_ConvertPixels(screen->w, screen->h, screen->format->format, screen->pixels, screen->pitch,
                    SDL_PIXELFORMAT_RGB888, frame.data(), frame.pitch() * 4);
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  // The conversion may leave something in the unused top byte; clearing it lets callers compare
  // pixels directly with 0x00RRGGBB values.
  for (size_t i = 0; i < frame.pixelCount(); ++i) frame.data()[i] &= 0x00FFFFFFu;
  return frame;
}

Point NativeWindow::Size() const {
  Point size;
  SDL_GetWindowSize(Sdl(window_), &size.x, &size.y);
  return size;
}

void NativeWindow::ReportFirstFrame() {
  // For the start-up benchmark: when the first frame reached the display
  // server, on the wall clock a script can compare with its own start time.
  static bool reported = false;
  if (reported || !std::getenv("TUNEBOX_REPORT_FIRST_FRAME")) return;
  reported = true;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // One number in nanoseconds: 2 seconds and 5 nanoseconds print as 2000000005. The flag above is
  // shared by all windows, so the line appears once per run.
  std::fprintf(stderr, "first frame %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}
