#include "platform/window/WindowSystem.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/WaitCursor.h"
#include "platform/window/BlitWindow.h"
#include "platform/window/DisplayServer.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/PixelScale.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTrace.h"

namespace {

std::string At(Point p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// While a drag follows the global mouse, the loop looks this often.
constexpr int kDragPollMs = 10;

// Where a window of `size` starting at `pos` lies whole on a screen of
// `limit` pixels, or at 0 when it is larger.
int KeptOnScreen(int pos, int size, int limit) {
  if (int64_t{pos} + size > limit) pos = limit - size;
  return std::max(pos, 0);
}

void BeginWait() {
  WindowSystem::Get().SetCursor(CursorKind::Wait);
}
void EndWait() {
  WindowSystem::Get().SetCursor(CursorKind::Arrow);
}

KeyEvent TranslateKey(const SDL_KeyboardEvent& e) {
  KeyEvent k;
  k.shift = (e.keysym.mod & KMOD_SHIFT) != 0;
  k.ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
  k.alt = (e.keysym.mod & KMOD_ALT) != 0;
  const SDL_Keycode code = e.keysym.sym;
  switch (code) {
    case SDLK_TAB:
      k.key = Key::Tab;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      k.key = Key::Enter;
      break;
    case SDLK_ESCAPE:
      k.key = Key::Escape;
      break;
    case SDLK_SPACE:
      k.key = Key::Space;
      break;
    case SDLK_LEFT:
      k.key = Key::Left;
      break;
    case SDLK_RIGHT:
      k.key = Key::Right;
      break;
    case SDLK_UP:
      k.key = Key::Up;
      break;
    case SDLK_DOWN:
      k.key = Key::Down;
      break;
    case SDLK_PAGEUP:
      k.key = Key::PageUp;
      break;
    case SDLK_PAGEDOWN:
      k.key = Key::PageDown;
      break;
    case SDLK_HOME:
      k.key = Key::Home;
      break;
    case SDLK_END:
      k.key = Key::End;
      break;
    case SDLK_BACKSPACE:
      k.key = Key::Backspace;
      break;
    case SDLK_DELETE:
      k.key = Key::Delete;
      break;
    default:
      if ((code >= SDLK_a && code <= SDLK_z) || (code >= SDLK_0 && code <= SDLK_9)) {
        k.key = Key::Character;
        k.ch = static_cast<char>(code);
      }
  }
  return k;
}

}  // namespace

WindowSystem& WindowSystem::Get() {
  static WindowSystem* system = new WindowSystem();  // lives to process end
  return *system;
}

WindowSystem::WindowSystem() {
  // A shaped window loses its shape if its surface is made through an
  // accelerated framebuffer; the software one keeps the X window.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Closing a window is the window's business (kMsgClose); a quit event then
  // only comes from a termination signal.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Before any window exists: SDL makes windows drop targets only while the
  // drop events are on.
  for (const Uint32 type : {SDL_DROPBEGIN, SDL_DROPFILE, SDL_DROPCOMPLETE})
    SDL_EventState(type, SDL_ENABLE);
  // Shapes exist on X11 only: a Wayland session runs us through XWayland.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!chosen || !*chosen) {
    if (display && *display)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else if (!wayland || !*wayland)
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");  // no display server at all
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool headless =
      !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  caps_.realDisplay = !headless;
  if (driver && std::strcmp(driver, "x11") == 0) display_server::TolerateEventsToGoneWindows();
  caps_.shapes = !headless;
  scale_ = PixelScale::FromDesktop(std::getenv("GDK_SCALE"),
                                   caps_.realDisplay ? display_server::ScreenDpi() : 0);
  wakeEvent_ = SDL_RegisterEvents(1);
  if (caps_.realDisplay) {
    arrowCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    waitCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  }
  InstallWaitCursorHooks(&BeginWait, &EndWait);
  desktop_ = std::make_unique<Window>();
  const Point screen = ScreenSize();
  desktop_->rect_ = Rect{0, 0, screen.x, screen.y};
  desktop_->visible_ = true;
  desktop_->enabled_ = false;
  SetEventSource(this);
}

WindowSystem::~WindowSystem() = default;

Point WindowSystem::ScreenSize() const {
  Point screen{1024, 768};
  SDL_DisplayMode mode;
  SDL_Rect bounds;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
    screen = Point{mode.w, mode.h};
  else if (SDL_GetDisplayBounds(0, &bounds) == 0)
    screen = Point{bounds.w, bounds.h};
  return Point{screen.x / scale_, screen.y / scale_};
}

void WindowSystem::SetScale(int factor) {
  CheckUiThread();
  factor = std::clamp(factor, 1, PixelScale::kMaxFactor);
  if (factor == scale_) return;
  drag_.window = nullptr;
  // The anchor stays where the screen has it (the server's word for a shown
  // window); every window moves by the same unscaled amount and takes the
  // same offset, so windows docked to it stay docked to the pixel.
  Point shift, offset;
  Window* anchor = active_ ? active_ : main_;
  if (anchor && anchor->topLevel()) {
    const Rect& r = anchor->rect();
    const Rect native = anchor->NativeRect();
    Point screen{native.left, native.top};
    if (anchor->native() && anchor->visible()) screen = anchor->native()->QueryPosition();
    const Point at{PixelScale::Unscale(screen.x, factor), PixelScale::Unscale(screen.y, factor)};
    shift = Point{at.x - r.left, at.y - r.top};
    offset = Point{screen.x - at.x * factor, screen.y - at.y * factor};
  }
  scale_ = factor;
  const Point screen = ScreenSize();
  desktop_->rect_ = Rect{0, 0, screen.x, screen.y};
  // A window the new size would take past an edge of the screen comes back
  // onto it, whole; one larger than the screen shows its top-left part.
  const std::vector<Window*> tops = topLevels_;
  for (Window* w : tops) {
    Point at{w->rect().left + shift.x, w->rect().top + shift.y}, off = offset;
    const Point kept{KeptOnScreen(at.x, w->width(), screen.x),
                     KeptOnScreen(at.y, w->height(), screen.y)};
    // Pulled in: the screen's spare pixels would put it past the edge again.
    if (kept.x != at.x) off.x = 0;
    if (kept.y != at.y) off.y = 0;
    w->ApplyScale(factor, kept, off);
  }
  // Then each may place itself anew (a dialog beside its main window).
  for (Window* w : tops)
    if (std::find(topLevels_.begin(), topLevels_.end(), w) != topLevels_.end()) w->OnScaleChanged();
}

bool WindowSystem::IsScaleKey(const KeyEvent& key) const {
  return key.key == Key::Character && key.ch == 'd' && key.ctrl && !key.alt && !key.shift;
}

void WindowSystem::SetCursor(CursorKind kind) {
  cursor_ = kind;
  void* c = kind == CursorKind::Wait ? waitCursor_ : arrowCursor_;
  if (c) SDL_SetCursor(static_cast<SDL_Cursor*>(c));
}

void WindowSystem::AddTopLevel(Window* w) {
  topLevels_.push_back(w);
}

void WindowSystem::RemoveTopLevel(Window* w) {
  std::erase(topLevels_, w);
}

namespace {
bool OwnedBy(const Window* w, const Window* owner) {
  for (const Window* o = w->owner(); o; o = o->owner())
    if (o == owner) return true;
  return false;
}
}  // namespace

void WindowSystem::ToFront(Window* w) {
  if (std::find(topLevels_.begin(), topLevels_.end(), w) == topLevels_.end()) return;
  // The window and the windows it owns go to the top, in their order.
  std::vector<Window*> moved;
  std::erase_if(topLevels_, [&](Window* o) {
    if (o != w && !OwnedBy(o, w)) return false;
    moved.push_back(o);
    return true;
  });
  topLevels_.insert(topLevels_.end(), moved.begin(), moved.end());
  Restack();
}

// Puts the order right, changing as little as it can: the normal band below
// the topmost band, and inside a band each owned window above its owner.
void WindowSystem::Restack() {
  std::vector<Window*> order;
  order.reserve(topLevels_.size());
  for (const bool top : {false, true}) {
    std::vector<Window*> band;
    for (Window* w : topLevels_)
      if (w->InTopmostBand() == top) band.push_back(w);
    std::vector<bool> placed(band.size(), false);
    auto inBand = [&](const Window* o) { return std::find(band.begin(), band.end(), o); };
    // A window whose owner is in the band but not placed yet comes right after it.
    std::function<void(size_t)> place = [&](size_t i) {
      placed[i] = true;
      order.push_back(band[i]);
      for (size_t k = 0; k < band.size(); ++k)
        if (!placed[k] && band[k]->owner() == band[i]) place(k);
    };
    for (size_t i = 0; i < band.size(); ++i) {
      if (placed[i]) continue;
      const auto owner = inBand(band[i]->owner());
      if (owner != band.end() && !placed[static_cast<size_t>(owner - band.begin())]) continue;
      place(i);
    }
  }
  topLevels_ = std::move(order);
}

void WindowSystem::WindowGone(Window* w) {
  if (focus_ == w) focus_ = nullptr;
  if (capture_ == w) capture_ = nullptr;
  if (hover_ == w) hover_ = nullptr;
  if (main_ == w) main_ = nullptr;
  if (drag_.window == w) drag_.window = nullptr;
  for (Window* t : topLevels_)
    if (t->lastFocus_ == w) t->lastFocus_ = nullptr;
  for (ModalRun& run : modals_) {
    std::erase(run.disabled, w);
    if (run.dialog == w) run.dialog = nullptr;
  }
  if (active_ == w) ActivateAfter(w, false);
}

void WindowSystem::WindowHidden(Window* w) {
  if (hover_ && hover_->TopLevel() == w) hover_ = nullptr;
  if (active_ == w) ActivateAfter(w, true);
}

// The active window went (destroyed or hidden): its owner takes over, else
// the highest window of ours that can, else none. A window being destroyed
// is not told.
void WindowSystem::ActivateAfter(Window* gone, bool tellGone) {
  auto usable = [&](Window* t) {
    return t && t != gone && t->created() && !t->parent() && t->visible() && !t->minimized() &&
           t->enabled() && std::find(topLevels_.begin(), topLevels_.end(), t) != topLevels_.end();
  };
  Window* next = nullptr;
  if (usable(gone->owner())) next = gone->owner();
  for (auto it = topLevels_.rbegin(); !next && it != topLevels_.rend(); ++it)
    if (usable(*it)) next = *it;
  active_ = nullptr;
  if (tellGone) gone->OnActivate(false);
  SetActiveWindow(next);
}

void WindowSystem::SetFocusWindow(Window* w) {
  CheckUiThread();
  // Focusing a window of another top-level window activates that one.
  if (w && w->TopLevel() != active_) {
    Window* old = active_;
    Window* top = w->TopLevel();
    SetFocusInActive(nullptr);
    active_ = top;
    TellActivation(old, top);
  }
  SetFocusInActive(w);
}

void WindowSystem::TellActivation(Window* old, Window* now) {
  if (old) old->OnActivate(false);
  if (now) now->OnActivate(true);
}

void WindowSystem::SetFocusInActive(Window* w) {
  if (w && active_) active_->lastFocus_ = w;
  if (focus_ == w) return;
  Window* old = focus_;
  if (WindowTrace::On(WindowTrace::kWindow))
    WindowTrace::Line(WindowTrace::kWindow,
                      "focus " + WindowTrace::Name(old) + " -> " + WindowTrace::Name(w));
  focus_ = w;
  if (old) {
    old->OnKillFocus();
    old->Invalidate();
  }
  if (w) {
    w->OnSetFocus();
    w->Invalidate();
  }
}

void WindowSystem::SetCaptureWindow(Window* w) {
  CheckUiThread();
  if (capture_ == w) return;
  Window* old = capture_;
  if (WindowTrace::On(WindowTrace::kWindow))
    WindowTrace::Line(WindowTrace::kWindow,
                      "capture " + WindowTrace::Name(old) + " -> " + WindowTrace::Name(w));
  capture_ = w;
  if (old) old->OnCaptureChanged();
}

void WindowSystem::SetActiveWindow(Window* w) {
  CheckUiThread();
  Window* top = w ? w->TopLevel() : nullptr;
  if (top == desktop_.get()) top = nullptr;
  if (top && !top->enabled()) {
    for (auto it = modals_.rbegin(); it != modals_.rend(); ++it)
      if (it->dialog && it->dialog->created()) {
        top = it->dialog;
        break;
      }
  }
  if (top == active_) return;
  Window* old = active_;
  if (WindowTrace::On(WindowTrace::kWindow))
    WindowTrace::Line(WindowTrace::kWindow,
                      "active " + WindowTrace::Name(old) + " -> " + WindowTrace::Name(top) +
                          (w && top != w->TopLevel() ? " (its modal dialog)" : ""));
  // The focus stays with the window it was in, for when it comes back.
  SetFocusInActive(nullptr);
  active_ = top;
  Window* keep = top ? top->lastFocus_ : nullptr;
  if (keep && keep->TopLevel() == top && keep->VisibleOnScreen() && keep->enabled())
    SetFocusInActive(keep);
  TellActivation(old, top);
}

Window* WindowSystem::DefaultOwner() const {
  if (active_ && active_->visible() && active_->enabled()) return active_;
  for (auto it = modals_.rbegin(); it != modals_.rend(); ++it)
    if (it->dialog && it->dialog->created()) return it->dialog;
  return main_;
}

void WindowSystem::BeginModal(Window* dialog) {
  ModalRun run{dialog, {}};
  for (Window* t : topLevels_) {
    if (t == dialog || !t->enabled()) continue;
    t->Enable(false);
    run.disabled.push_back(t);
  }
  modals_.push_back(std::move(run));
}

void WindowSystem::EndModal() {
  if (modals_.empty()) return;
  const std::vector<Window*> disabled = std::move(modals_.back().disabled);
  modals_.pop_back();
  for (Window* t : disabled) t->Enable(true);
}

Window* WindowSystem::TopLevelFromNativeId(uint32_t id) const {
  for (Window* w : topLevels_)
    if (w->native() && w->native()->id() == id) return w;
  return nullptr;
}

Window* WindowSystem::WindowFromPoint(Point screen, bool forInput) const {
  // The display told us the pointer is over another program's window.
  if (pointerAway_ && screen == mouse_) return nullptr;
  for (auto it = topLevels_.rbegin(); it != topLevels_.rend(); ++it) {
    Window* top = *it;
    if (!top->visible() || top->minimized() || !top->Contains(screen)) continue;
    if (forInput && !top->enabled()) return nullptr;
    Window* at = top;
    Point p = top->ScreenToClient(screen);
    for (bool descended = true; descended;) {
      descended = false;
      const auto& kids = at->children();
      for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
        Window* c = *k;
        if (!c->visible() || !c->rect().Contains(p.x, p.y)) continue;
        if (forInput && (!c->TakesMouse() || !c->enabled())) break;
        at = c;
        p = Point{p.x - c->rect().left, p.y - c->rect().top};
        descended = true;
        break;
      }
    }
    return at;
  }
  return nullptr;
}

void WindowSystem::StartDrag(Window* top, Point screen) {
  drag_.window = top;
  drag_.mouseStart = screen;
  drag_.windowStart = Point{top->rect().left, top->rect().top};
}

void WindowSystem::DragTo(Point screen) {
  Window* w = drag_.window;
  if (!w) return;
  w->SetPosition(drag_.windowStart.x + screen.x - drag_.mouseStart.x,
                 drag_.windowStart.y + screen.y - drag_.mouseStart.y);
}

void WindowSystem::TrackHover(Window* under) {
  if (under == hover_) return;
  Window* left = hover_;
  hover_ = under;
  if (left) left->OnMouseLeave();
}

void WindowSystem::InjectMouseMove(Point screen) {
  CheckUiThread();
  mouse_ = screen;
  pointerAway_ = false;
  if (drag_.window) {
    DragTo(screen);
    return;
  }
  Window* under = WindowFromPoint(screen, true);
  TrackHover(under);
  Window* target = capture_ ? capture_ : under;
  if (target) target->OnMouseMove(target->ScreenToClient(screen), leftDown_ ? kMouseLeftDown : 0);
}

void WindowSystem::InjectMouseLeave(Point screen) {
  mouse_ = screen;
  pointerAway_ = true;
  if (drag_.window) return;
  TrackHover(nullptr);
  // As with a system-wide capture, the capture hears where the pointer went.
  if (capture_)
    capture_->OnMouseMove(capture_->ScreenToClient(screen), leftDown_ ? kMouseLeftDown : 0);
}

void WindowSystem::InjectMouseButton(Point screen, bool down) {
  CheckUiThread();
  mouse_ = screen;
  if (!down) {
    leftDown_ = false;
    if (drag_.window) {
      DragTo(screen);
      drag_.window = nullptr;
      return;
    }
    Window* target = capture_ ? capture_ : WindowFromPoint(screen, true);
    TraceButton("up", screen, target);
    if (target) target->OnLButtonUp(target->ScreenToClient(screen), 0);
    return;
  }
  leftDown_ = true;
  pointerAway_ = false;
  ShowFocusCues(false);
  Window* target = capture_ ? capture_ : WindowFromPoint(screen, true);
  TraceButton("down", screen, target);
  if (!target) return;
  Window* top = target->TopLevel();
  SetActiveWindow(top);
  if (target == top && !capture_) {
    const HitTest hit = top->OnNcHitTest(screen);
    if (hit == HitTest::Caption) {
      if (WindowTrace::On(WindowTrace::kInput))
        WindowTrace::Line(WindowTrace::kInput, "caption of " + WindowTrace::Name(top) + ": drag");
      StartDrag(top, screen);
      return;
    }
    if (hit == HitTest::Nowhere) {
      if (WindowTrace::On(WindowTrace::kInput))
        WindowTrace::Line(WindowTrace::kInput, "a hole of " + WindowTrace::Name(top) + ": dropped");
      return;
    }
  }
  target->OnLButtonDown(target->ScreenToClient(screen), kMouseLeftDown);
}

void WindowSystem::InjectMouseWheel(Point screen, int up, int right) {
  CheckUiThread();
  if (up == 0 && right == 0) return;
  mouse_ = screen;
  pointerAway_ = false;
  for (Window* w = WindowFromPoint(screen, true); w; w = w->parent())
    if (w->OnMouseWheel(up, right)) {
      if (WindowTrace::On(WindowTrace::kInput))
        WindowTrace::Line(WindowTrace::kInput,
                          "wheel at " + At(screen) + " -> " + WindowTrace::Name(w));
      return;
    }
}

void WindowSystem::TraceButton(const char* what, Point screen, const Window* target) const {
  if (!WindowTrace::On(WindowTrace::kInput)) return;
  WindowTrace::Line(WindowTrace::kInput, std::string("button ") + what + " at " + At(screen) +
                                             " -> " + WindowTrace::Name(target) +
                                             (capture_ ? " (it holds the mouse)" : ""));
}

void WindowSystem::InjectText(std::string_view utf8) {
  if (keyTextPending_) {
    keyTextPending_ = false;
    if (keyPressFocus_ != focus_) {
      if (WindowTrace::On(WindowTrace::kInput))
        WindowTrace::Line(WindowTrace::kInput, "text of a key pressed in another focus: dropped");
      return;
    }
  }
  if (!active_ || !active_->enabled() || !focus_ || focus_->TopLevel() != active_) return;
  focus_->OnChar(utf8);
}

void WindowSystem::InjectKey(const KeyEvent& key, bool down) {
  CheckUiThread();
  Window* top = active_;
  if (WindowTrace::On(WindowTrace::kInput) && down)
    WindowTrace::Line(WindowTrace::kInput,
                      "key " + std::to_string(static_cast<int>(key.key)) + " -> " +
                          (top && top->enabled() ? WindowTrace::Name(focus_ ? focus_ : top)
                                                 : "nothing (no enabled active window)"));
  // A key's text comes between its press and its release.
  keyPressFocus_ = focus_;
  keyTextPending_ = down;
  if (!top || !top->enabled()) return;
  Window* f = focus_ && focus_->TopLevel() == top ? focus_ : nullptr;
  if (!down) {
    if (f) f->OnKeyUp(key);
    return;
  }
  if (key.key == Key::Tab) ShowFocusCues(true);
  if (f && f->WantsKey(key) && f->OnKeyDown(key)) return;
  // The desktop's key for a window's size, as skinned players have it: every
  // window of the program follows.
  if (IsScaleKey(key)) {
    SetScale(PixelScale::Toggled(scale_));
    return;
  }
  if (top->OnDialogKey(key)) return;
  if (f) f->OnKeyDown(key);
}

void WindowSystem::ShowFocusCues(bool show) {
  if (focusCues_ == show) return;
  focusCues_ = show;
  for (Window* w : topLevels_) w->Invalidate();
}

void WindowSystem::InjectClick(Window& window, Point client) {
  const Point s = window.ClientToScreen(client);
  InjectMouseMove(s);
  InjectMouseButton(s, true);
  InjectMouseButton(s, false);
}

void WindowSystem::InjectNativeMouseMove(Window& top, Point native) {
  InjectMouseMove(EventPoint(top, native));
}

void WindowSystem::InjectNativeMouseButton(Window& top, Point native, bool down) {
  InjectMouseButton(EventPoint(top, native), down);
}

// Where a point of a window's event lies on the screen. The layer's own
// rectangle is the truth: SDL's idea of the position can be stale (it reports
// moves to places a window never went, around shapes, hides and resizes).
Point WindowSystem::EventPoint(const Window& top, Point native) const {
  const int f = top.scale();
  return Point{top.rect_.left + PixelScale::Unscale(native.x, f),
               top.rect_.top + PixelScale::Unscale(native.y, f)};
}

Point WindowSystem::GlobalMouse(const Window& top) const {
  Point p;
  SDL_GetGlobalMouseState(&p.x, &p.y);
  const int f = top.scale_;
  return Point{PixelScale::Unscale(p.x - top.screenOffset_.x, f),
               PixelScale::Unscale(p.y - top.screenOffset_.y, f)};
}

Point WindowSystem::GlobalMouse() const {
  Point p;
  SDL_GetGlobalMouseState(&p.x, &p.y);
  return Point{PixelScale::Unscale(p.x, scale_), PixelScale::Unscale(p.y, scale_)};
}

// At most one read of the display connection per turn: SDL's wait reads it
// before it returns, so a turn that slept there only takes what is queued
// (SDL_PollEvent would read the connection once more). One event at a time,
// so a modal loop that one of them starts sees the rest.
void WindowSystem::Pump() {
  if (!std::exchange(pumpedInWait_, false)) SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(e);
}

void WindowSystem::HandleEvent(SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      if (drag_.window && caps_.realDisplay) break;  // the global mouse leads the drag
      if (Window* top = TopLevelFromNativeId(e.motion.windowID))
        InjectNativeMouseMove(*top, Point{e.motion.x, e.motion.y});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT) break;
      Window* top = TopLevelFromNativeId(e.button.windowID);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (drag_.window && caps_.realDisplay) {
        // The server placed the event against where the window was; the
        // window has moved on since. The pointer itself is the truth.
        InjectMouseButton(GlobalMouse(*drag_.window), down);
      } else if (top) {
        InjectNativeMouseButton(*top, Point{e.button.x, e.button.y}, down);
      } else {
        InjectMouseButton(mouse_, down);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      // Natural scrolling flips what the device reports; the user's "up" is
      // what counts.
      const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      Window* top = TopLevelFromNativeId(e.wheel.windowID);
      const Point at = top ? EventPoint(*top, Point{e.wheel.mouseX, e.wheel.mouseY}) : mouse_;
      InjectMouseWheel(at, flip * e.wheel.y, flip * e.wheel.x);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const KeyEvent k = TranslateKey(e.key);
      if (k.key != Key::None) InjectKey(k, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_TEXTINPUT:
      InjectText(e.text.text);
      break;
    case SDL_DROPBEGIN:
      drop_ = Drop{e.drop.windowID, {}};
      break;
    case SDL_DROPFILE:
      if (e.drop.windowID != drop_.windowId) drop_ = Drop{e.drop.windowID, {}};
      if (e.drop.file) drop_.paths.push_back(e.drop.file);
      SDL_free(e.drop.file);
      break;
    case SDL_DROPTEXT:
      SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE:
      DeliverDrop();
      break;
    case SDL_QUIT:
      PostQuitMessage(0);
      break;
    case SDL_WINDOWEVENT:
      if (Window* top = TopLevelFromNativeId(e.window.windowID))
        OnWindowEvent(top, e.window.event, e.window.data1, e.window.data2);
      break;
    default:
      break;
  }
}

void WindowSystem::InjectDrop(Point screen, const std::vector<std::string>& paths) {
  CheckUiThread();
  if (paths.empty()) return;
  if (Window* target = WindowFromPoint(screen, true)) target->OnDropFiles(paths);
}

// SDL's drop events name the window but not the point: the pointer is where
// the files were let go.
void WindowSystem::DeliverDrop() {
  Drop drop = std::move(drop_);
  drop_ = Drop{};
  Window* top = TopLevelFromNativeId(drop.windowId);
  if (!top || drop.paths.empty()) return;
  Point p;
  SDL_GetGlobalMouseState(&p.x, &p.y);
  Window* under = WindowFromPoint(p, true);
  if (under && under->TopLevel() == top) return InjectDrop(p, drop.paths);
  // The pointer is reported elsewhere: the window the drop named takes it,
  // unless a modal run holds it.
  if (top->enabled()) top->OnDropFiles(drop.paths);
}

void WindowSystem::InjectWindowMoved(Window& top, Point reported) {
  CheckUiThread();
  (void)reported;  // only a move the window manager really made counts
  if (drag_.window != &top && top.visible()) top.AdoptNativePosition();
}

void WindowSystem::OnWindowEvent(Window* top, int event, int data1, int data2) {
  switch (event) {
    case SDL_WINDOWEVENT_CLOSE:
      top->Post(kMsgClose);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
      // The display lost the window's pixels: all of them go again.
      if (top->native()) top->native()->Stale();
      top->Invalidate();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (WindowTrace::On(WindowTrace::kWindow))
        WindowTrace::Line(WindowTrace::kWindow,
                          "the display gave " + WindowTrace::Name(top) + " the focus");
      SetActiveWindow(top);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (WindowTrace::On(WindowTrace::kWindow))
        WindowTrace::Line(WindowTrace::kWindow,
                          "the display took the focus from " + WindowTrace::Name(top));
      if (active_ == top) SetActiveWindow(nullptr);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      if (caps_.realDisplay && !drag_.window) {
        InjectMouseLeave(GlobalMouse());
      }
      break;
    case SDL_WINDOWEVENT_MOVED:
      InjectWindowMoved(*top, Point{data1, data2});
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      top->minimized_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      top->minimized_ = false;
      if (top->native()) top->native()->Stale();
      top->Invalidate();
      break;
    default:
      break;
  }
}

void WindowSystem::PaintAll() {
  CollectBlitUpdates();
  for (Window* w : std::vector<Window*>(topLevels_)) {
    if (!w->needsPaint()) continue;
    w->PaintTopLevel();
    if (w->visible()) w->PresentNative();
  }
}

void WindowSystem::Idle() {
  if (drag_.window && caps_.realDisplay) {
    const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) {
      mouse_ = GlobalMouse(*drag_.window);
      DragTo(mouse_);
    } else {
      leftDown_ = false;
      drag_.window = nullptr;
    }
  }
  PaintAll();
}

void WindowSystem::Wait(int timeoutMs) {
  if (drag_.window && caps_.realDisplay && (timeoutMs < 0 || timeoutMs > kDragPollMs))
    timeoutMs = kDragPollMs;
  // No spin before sleeping: most turns wait for the next tick, and a spin
  // would cost its length on every one of them.
  if (caps_.realDisplay) {
    sleepingInSdl_.store(true);
    if (!wakePending_.exchange(false)) {
      if (timeoutMs < 0)
        SDL_WaitEvent(nullptr);
      else
        SDL_WaitEventTimeout(nullptr, timeoutMs);
      pumpedInWait_ = true;
    }
    sleepingInSdl_.store(false);
    wakePending_.store(false);
    return;
  }
  std::unique_lock lock(waitMutex_);
  auto woken = [&] { return wakePending_.load(); };
  if (timeoutMs < 0)
    waitCv_.wait(lock, woken);
  else
    waitCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
  wakePending_.store(false);
}

void WindowSystem::Wake() {
  if (wakePending_.exchange(true)) return;  // one wake-up is enough
  if (caps_.realDisplay) {
    // Not asleep yet: the loop sees the flag before it blocks.
    if (!sleepingInSdl_.load()) return;
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
    return;
  }
  { std::lock_guard lock(waitMutex_); }
  waitCv_.notify_one();
}
