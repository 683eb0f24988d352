/*
 * Keeps trees of windows, each painted into one back buffer that belongs to its top-level window.
 * Positions are relative to the parent and in unscaled pixels; the scale comes in where the native
 * window is placed, shaped or presented. Invalidate and InvalidateOwnArea merely flag the
 * top-level window; PaintTopLevel later paints the flagged part, parents before children, and
 * PresentNative hands it to the screen. Capture, focus and activation are shared through
 * WindowSystem, so a window that is destroyed or disabled has to give them up there. Parent, child
 * and owner pointers are plain ones, and nothing here deletes through them.
 */
#include "platform/window/Window.h"

#include <algorithm>

#include "platform/window/Button.h"
#include "platform/window/NativeWindow.h"
#include "platform/window/PixelScale.h"
#include "platform/window/WindowSystem.h"

Window::Window() = default;

Window::~Window() {
  // A derived object is already gone here: its hooks cannot run.
  destroying_ = true;
  // This goes past Destroy, which would call OnDestroy; the children still get theirs, as
  // DestroyTree ends them through Destroy. A window whose own OnDestroy matters must have had
  // Destroy called before this point.
  DestroyTree();
}

bool Window::Register(std::string_view text, const Rect& rect, uint32_t style) {
  if (created()) return false;
  text_ = std::string(text);
  rect_ = rect;
  style_ = style;
  enabled_ = !(style & kStyleDisabled);
  tabStop_ = (style & kStyleTabStop) != 0;
  needsPaint_ = paintAll_ = true;
  // The handler holds this, so the object must stay at its address while registered; DestroyTree
  // gives the handle back.
  handle_ = RegisterWindow([this](const Message& m) { return WindowProc(m); });
  return true;
}

bool Window::CreateTopLevel(std::string_view text, const Rect& screenRect, uint32_t style,
                            Window* owner) {
  WindowSystem& system = WindowSystem::Get();
  if (!Register(text, screenRect, style)) return false;
  owner_ = owner;
  topmost_ = (style & kStyleTopmost) != 0;
  scale_ = system.scale();
  auto made = Surface::Create(std::max(0, screenRect.Width()), std::max(0, screenRect.Height()));
  if (made) backBuffer_ = made.take();
  system.AddTopLevel(this);
  system.ToFront(this);
  // The window is already listed and registered, so OnCreate can add children. A refusal is undone
  // through Destroy, which also runs OnDestroy.
  if (!OnCreate()) {
    Destroy();
    return false;
  }
  if (style & kStyleVisible) Show(true);
  return true;
}

bool Window::CreateChild(Window* parent, int id, const Rect& rect, std::string_view text,
                         uint32_t style) {
  if (!parent || !parent->created()) return false;
  if (!Register(text, rect, style)) return false;
  parent_ = parent;
  id_ = id;
  // The order of this list is paint order and tab order: a later child is drawn over earlier ones.
  parent->children_.push_back(this);
  if (!OnCreate()) {
    Destroy();
    return false;
  }
  visible_ = (style & kStyleVisible) != 0;
  Invalidate();
  return true;
}

void Window::Destroy() {
  if (!created() || destroying_) return;
  destroying_ = true;
  OnDestroy();
  DestroyTree();
  destroying_ = false;
}

// The loop runs over a copy because each child erases itself from children_ as it goes. Capture
// and focus are let go while the handle and the parent still stand, so a hook that runs then, such
// as Trackbar's OnCaptureChanged, can still send to the parent. The handle is therefore given up
// last.
void Window::DestroyTree() {
  if (!created()) return;
  // Children go after their parent's own destroy hook, as the system does.
  for (Window* c : std::vector<Window*>(children_)) c->Destroy();
  children_.clear();
  WindowSystem& system = WindowSystem::Get();
  if (system.capture() == this) system.SetCaptureWindow(nullptr);
  if (system.focus() == this) system.SetFocusWindow(nullptr);
  system.WindowGone(this);
  if (parent_) {
    std::erase(parent_->children_, this);
    parent_->Invalidate();
    parent_ = nullptr;
  } else {
    system.RemoveTopLevel(this);
    native_.reset();
  }
  UnregisterWindow(handle_);
  handle_ = kNoWindow;
  visible_ = false;
}

Window* Window::TopLevel() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

const Window* Window::TopLevelConst() const {
  const Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

// Depth first: a child's whole subtree is searched before its next sibling, and the first match
// wins if an id occurs twice.
Window* Window::FindChild(int id) const {
  for (Window* c : children_) {
    if (c->id_ == id) return c;
    if (Window* deeper = c->FindChild(id)) return deeper;
  }
  return nullptr;
}

void Window::SetText(std::string_view text) {
  text_ = std::string(text);
  if (native_) native_->SetTitle(text_);
  Invalidate();
}

Rect Window::ScreenRect() const {
  const Point o = ClientToScreen(Point{0, 0});
  return Rect{o.x, o.y, o.x + width(), o.y + height()};
}

Point Window::ClientToScreen(Point p) const {
  // The top-level rect is itself in screen coordinates, which completes the sum: a child at 10, 20
  // in a window at 100, 50 has its origin at 110, 70.
  for (const Window* w = this; w; w = w->parent_) {
    p.x += w->rect_.left;
    p.y += w->rect_.top;
  }
  return p;
}

Point Window::ScreenToClient(Point p) const {
  const Point o = ClientToScreen(Point{0, 0});
  return Point{p.x - o.x, p.y - o.y};
}

bool Window::Contains(Point screen) const {
  const Point p = ScreenToClient(screen);
  if (!ClientRect().Contains(p.x, p.y)) return false;
  return !region_ || region_->Contains(p.x, p.y);
}

void Window::Move(const Rect& r) {
  const bool resized = r.Width() != rect_.Width() || r.Height() != rect_.Height();
  rect_ = r;
  if (!parent_ && created()) {
    if (resized) {
      auto made = Surface::Create(std::max(0, r.Width()), std::max(0, r.Height()));
      if (made) backBuffer_ = made.take();
    }
    if (native_) {
      native_->Move(NativeRect());
      if (resized && region_) ReshapeNative();
    }
  }
  if (parent_) parent_->Invalidate();
  Invalidate();
}

void Window::CenterOver(const Window* over) {
  Rect area;
  if (over && over->created()) {
    area = over->ScreenRect();
  } else {
    const Point s = WindowSystem::Get().ScreenSize();
    area = Rect{0, 0, s.x, s.y};
  }
  SetPosition(area.left + (area.Width() - width()) / 2, area.top + (area.Height() - height()) / 2);
}

void Window::EnsureNative() {
  if (native_ || parent_ || !created()) return;
  const Region shape = region_ ? NativeShape() : Region();
  native_ = NativeWindow::Create(text_, NativeRect(), region_ ? &shape : nullptr, style_);
  // Without a native window the tree still paints into its back buffer, which Snapshot can read.
  if (!native_) return;
  // An owned window stays above its owner, in the owner's band.
  if (owner_ && owner_->native_) native_->SetOwner(owner_->native_.get());
  if (InTopmostBand()) native_->SetTopmost(true);
  if (!largeIcon_.empty()) native_->SetIcon(largeIcon_);
  needsPaint_ = paintAll_ = presentAll_ = true;
}

void Window::Show(bool show) {
  if (!created()) return;
  if (parent_) {
    if (visible_ != show) {
      visible_ = show;
      parent_->Invalidate();
      if (!show) {
        WindowSystem& system = WindowSystem::Get();
        if (system.focus() == this) system.SetFocusWindow(nullptr);
      }
    }
    return;
  }
  WindowSystem& system = WindowSystem::Get();
  visible_ = show;
  if (show) {
    EnsureNative();
    system.ToFront(this);
    // Activation is taken only when nobody has it or the owner does, so showing a window does not
    // pull it from an unrelated one.
    if (!system.active() || system.active() == owner_) system.SetActiveWindow(this);
    PaintTopLevel();
    if (native_) {
      // The window manager forgets a window's states when it is hidden (the
      // desktop's rule for withdrawn windows): a topmost window, or one owned
      // by it, says so again before it is mapped.
      if (InTopmostBand()) native_->ReassertTopmost();
      native_->Show(true);
      // Mapped now: where the window manager put it is where it is.
      AdoptNativePosition();
      PresentNative();
    }
    return;
  }
  if (native_) native_->Show(false);
  system.WindowHidden(this);
}

void Window::AdoptNativePosition() {
  if (!native_ || parent_) return;
  const Point screen = native_->QueryPosition();
  const Point at{PixelScale::Unscale(screen.x, scale_), PixelScale::Unscale(screen.y, scale_)};
  // Keeps the pixels that unscaling drops, so that NativeRect leads back to the same place. If 101
  // at scale 2 unscales to 50, the offset is 1, and 50 * 2 + 1 is 101 again; without it the next
  // native move would shift the window by a pixel.
  screenOffset_ = Point{screen.x - at.x * scale_, screen.y - at.y * scale_};
  if (at.x == rect_.left && at.y == rect_.top) return;
  rect_ = Rect{at.x, at.y, at.x + width(), at.y + height()};
}

bool Window::VisibleOnScreen() const {
  for (const Window* w = this; w; w = w->parent_)
    if (!w->visible_ || w->minimized_) return false;
  return true;
}

void Window::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  if (!enable) {
    WindowSystem& system = WindowSystem::Get();
    if (system.focus() == this) system.SetFocusWindow(nullptr);
    // Disabling cancels any mouse mode inside: a modal dialog opened from a
    // button's click must not find its owner's button holding the mouse.
    for (Window* c = system.capture(); c; c = c->parent_) {
      if (c == this) {
        system.SetCaptureWindow(nullptr);
        break;
      }
    }
  }
  Invalidate();
}

void Window::SetFocus() {
  if (created()) WindowSystem::Get().SetFocusWindow(this);
}
bool Window::HasFocus() const {
  return created() && WindowSystem::Get().focus() == this;
}
void Window::SetCapture() {
  if (created()) WindowSystem::Get().SetCaptureWindow(this);
}
void Window::ReleaseCapture() {
  WindowSystem::Get().SetCaptureWindow(nullptr);
}
Window* Window::GetCapture() {
  return WindowSystem::Get().capture();
}
Window* Window::GetFocus() {
  return WindowSystem::Get().focus();
}
Window* Window::GetActiveWindow() {
  return WindowSystem::Get().active();
}
Window* Window::WindowFromPoint(Point screen) {
  WindowSystem& system = WindowSystem::Get();
  Window* at = system.WindowFromPoint(screen, false);
  return at ? at : system.desktop();
}
Window* Window::GetDesktopWindow() {
  return WindowSystem::Get().desktop();
}

// Nothing is painted here. The flags sit on the top-level window, so many calls before the next
// PaintTopLevel cost one full repaint.
void Window::Invalidate() {
  CheckUiThread();  // nearly every change of a window comes through here
  if (!created()) return;
  Window* top = TopLevel();
  top->needsPaint_ = top->paintAll_ = true;
}

namespace {
Rect Bounding(const Rect& a, const Rect& b) {
  // An empty rect means no area yet and must not count as a point: joined with 50, 50, 60, 60, an
  // empty one at the origin would stretch the result to 0, 0, 60, 60.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}
}  // namespace

void Window::InvalidateOwnArea() {
  CheckUiThread();
  if (!created()) return;
  Window* top = TopLevel();
  Rect area{0, 0, rect_.Width(), rect_.Height()};
  // Moves the area into the top-level window's client coordinates, stopping before that window
  // because its own offset is a screen position. A 100 by 24 bar at 10, 40 in a panel at 5, 30
  // becomes 15, 70, 115, 94.
  for (const Window* w = this; w != top && w->parent_; w = w->parent_) {
    area.left += w->rect_.left, area.right += w->rect_.left;
    area.top += w->rect_.top, area.bottom += w->rect_.top;
  }
  top->needsPaint_ = true;
  top->paintArea_ = Bounding(top->paintArea_, area);
}

void Window::SetRegion(std::optional<Region> region) {
  region_ = std::move(region);
  if (parent_) return;
  if (native_) {
    // A new shape is first tried on the existing native window. If that fails, or if the region
    // was removed from a shaped window, the native window is dropped; Show makes another at once
    // when the window was visible, otherwise the next Show does.
    const bool applied = region_ && ReshapeNative();
    if (!applied && (region_ || native_->shaped()) && WindowSystem::Get().capabilities().shapes) {
      // Shapes belong to the window from its creation: make it again.
      const bool wasVisible = visible_;
      native_.reset();
      if (wasVisible) Show(true);
    }
  }
  Invalidate();
}

Rect Window::NativeRect() const {
  Rect r = PixelScale::ScaleRect(rect_, scale_);
  r.left += screenOffset_.x, r.right += screenOffset_.x;
  r.top += screenOffset_.y, r.bottom += screenOffset_.y;
  return r;
}

Region Window::NativeShape() const {
  return region_ ? PixelScale::ScaleRegion(*region_, scale_) : Region();
}

bool Window::ReshapeNative() {
  return native_->SetShape(NativeShape(), width() * scale_, height() * scale_);
}

void Window::ApplyScale(int factor, Point at, Point offset) {
  if (parent_ || !created()) return;
  scale_ = factor;
  screenOffset_ = offset;
  rect_ = Rect{at.x, at.y, at.x + width(), at.y + height()};
  if (native_) {
    native_->Move(NativeRect());
    if (region_) ReshapeNative();
  }
  Invalidate();
}

bool Window::InTopmostBand() const {
  for (const Window* w = this; w; w = w->owner_)
    if (w->topmost_) return true;
  return false;
}

void Window::SetTopmost(bool on) {
  topmost_ = on;
  WindowSystem& system = WindowSystem::Get();
  // The windows it owns (and theirs) change band with it, on the screen too.
  for (Window* w : std::vector<Window*>(system.topLevels())) {
    bool owned = w == this;
    for (const Window* o = w->owner_; o && !owned; o = o->owner_) owned = o == this;
    // The band is worked out anew for each window, so one that is topmost itself, or through
    // another owner in its chain, stays so when this one is switched off.
    if (owned && w->native_) w->native_->SetTopmost(w->InTopmostBand());
  }
  system.ToFront(this);
}

void Window::Minimize() {
  minimized_ = true;
  if (native_) native_->Minimize();
}

void Window::Restore() {
  minimized_ = false;
  if (native_) native_->Restore();
  Invalidate();
}

void Window::SetIcons(const Surface& large, const Surface& small) {
  largeIcon_ = large;
  smallIcon_ = small;
  if (native_) native_->SetIcon(largeIcon_);
}

void Window::BringToFront() {
  WindowSystem::Get().ToFront(this);
  WindowSystem::Get().SetActiveWindow(this);
  if (native_) native_->Raise();
}

const Surface& Window::Snapshot() {
  Window* top = TopLevel();
  // Pending paint is done first, so the picture is current. It is the whole top-level window's,
  // even when asked of a child.
  if (top->needsPaint_) top->PaintTopLevel();
  return top->backBuffer_;
}

LResult Window::WindowProc(const Message& m) {
  switch (m.id) {
    case kMsgTimer:
      OnTimer(static_cast<uint32_t>(m.wParam));
      return 0;
    case kMsgCommand: {
      Window* from = nullptr;
      // Only direct children are matched. With no match the control stays null, as it may for the
      // commands OnDialogKey sends, so handlers have to accept that.
      for (Window* c : children_)
        if (c->handle_ == static_cast<WindowHandle>(m.lParam)) from = c;
      return OnCommand(LowWord(m.wParam), HighWord(m.wParam), from) ? 0 : 1;
    }
    case kMsgHScroll:
    case kMsgVScroll: {
      Window* from = nullptr;
      for (Window* c : children_)
        if (c->handle_ == static_cast<WindowHandle>(m.lParam)) from = c;
      const int code = LowWord(m.wParam);
      // Undoes the cast in Trackbar::Notify: the cast to int16_t brings back the sign of a
      // negative position.
      const int pos = static_cast<int16_t>(HighWord(m.wParam));
      if (m.id == kMsgHScroll)
        OnHScroll(code, pos, from);
      else
        OnVScroll(code, pos, from);
      return 0;
    }
    case kMsgClose:
      OnClose();
      return 0;
    default:
      return 0;
  }
}

bool Window::OnEraseBkgnd(Canvas& canvas) {
  canvas.FillRect(ClientRect(), Canvas::FaceColour());
  return true;
}

HitTest Window::OnNcHitTest(Point screen) {
  (void)screen;
  return HitTest::Client;
}

bool Window::OnCommand(int id, int code, Window* control) {
  (void)id, (void)code, (void)control;
  return false;
}

void Window::OnDrawItem(DrawItemInfo& info) {
  info.button->DrawItem(info);
}

void Window::PaintTree(Surface& target, Point origin, const Region& clip) {
  // A frame repaints a small area: most children lie outside it altogether.
  const Rect bounds = clip.Bounds();
  for (Window* c : children_) {
    if (!c->visible_) continue;
    const Point o{origin.x + c->rect_.left, origin.y + c->rect_.top};
    const Rect at{o.x, o.y, o.x + c->width(), o.y + c->height()};
    // A cheap test on plain rectangles spares the region work below; skipping a child skips its
    // whole subtree, which is clipped to it.
    if (at.right <= bounds.left || bounds.right <= at.left || at.bottom <= bounds.top ||
        bounds.bottom <= at.top)
      continue;
    Region childClip(at);
    childClip.Intersect(clip);
    if (childClip.Empty()) continue;
    Canvas canvas(target, o, childClip);
    c->OnPaint(canvas);
    c->PaintTree(target, o, childClip);
  }
}

void Window::PaintTopLevel() {
  // A second round only when a child found, while painting, that it could not
  // cover what it said it would (its picture changed under it).
  for (int round = 0; round < 2 && needsPaint_; ++round) PaintPending();
}

// Gives the part of the clip that no visible child covers with its opaque area. The region work is
// redone only if the clip or some cover changed since the last call, which covers_ records. A
// child that reports an opaque area must paint all of it, because nothing is drawn beneath. The
// result refers to background_ and holds until the next call.
const Region& Window::BackgroundClip(const Region& clip) {
  bool same = clip == backgroundFor_;
  size_t n = 0;
  for (Window* c : children_) {
    if (!c->visible_) continue;
    const Region* area = c->OpaqueArea();
    if (!area || area->Empty()) continue;
    if (n == covers_.size()) covers_.emplace_back();
    Cover& cover = covers_[n++];
    if (cover.at != c->rect_ || cover.area != *area) {
      cover.at = c->rect_;
      cover.area = *area;
      same = false;
    }
  }
  if (n != covers_.size()) {
    covers_.resize(n);
    same = false;
  }
  if (same) return background_;
  backgroundFor_ = clip;
  background_ = clip;
  for (const Cover& cover : covers_) {
    Region covered = cover.area;
    // The opaque area is in the child's coordinates and is cut to its size, as its painting is,
    // before being shifted. A fully opaque 100 by 50 child at 20, 30 removes 20, 30, 120, 80.
    covered.Intersect(Rect{0, 0, cover.at.Width(), cover.at.Height()});
    covered.Offset(cover.at.left, cover.at.top);
    background_.Subtract(covered);
  }
  return background_;
}

void Window::PaintPending() {
  // The request is taken and cleared before any painting, so an Invalidate made by a child's
  // OnPaint survives and brings the second round.
  needsPaint_ = false;
  const bool whole = paintAll_;
  const Rect area = paintArea_;
  paintAll_ = false;
  paintArea_ = Rect{};
  if (backBuffer_.empty()) return;
  Region clip(Rect{0, 0, backBuffer_.width(), backBuffer_.height()});
  if (whole) {
    presentAll_ = true;
  } else {
    clip.Intersect(area);
    // Areas add up here until PresentNative sends them, since several paints may come before one
    // present.
    presentArea_ = Bounding(presentArea_, area);
  }
  if (clip.Empty()) return;
  {
    // What a child covers anyway is not painted under it first.
    Canvas canvas(backBuffer_, Point{0, 0}, BackgroundClip(clip));
    OnEraseBkgnd(canvas);
    if (style_ & kStyleBorder) canvas.FrameRect(ClientRect(), Canvas::Darker(Canvas::FaceColour()));
    OnPaint(canvas);
  }
  PaintTree(backBuffer_, Point{0, 0}, clip);
}

void Window::PresentNative() {
  if (!native_) return;
  if (presentAll_)
    native_->Present(backBuffer_, scale_, nullptr);
  else
    native_->Present(backBuffer_, scale_, &presentArea_);
  presentAll_ = false;
  presentArea_ = Rect{};
}

namespace {
// A hidden or disabled window takes its whole subtree out of the tab order; a container that is
// itself a stop comes before its children.
void CollectTabStops(Window* w, std::vector<Window*>& out) {
  for (Window* c : w->children()) {
    if (!c->visible() || !c->enabled()) continue;
    if (c->tabStop()) out.push_back(c);
    CollectTabStops(c, out);
  }
}
Window* FindMnemonic(Window* w, char ch) {
  for (Window* c : w->children()) {
    if (!c->visible() || !c->enabled()) continue;
    // The search ends at the first match in tree order, whether or not that window's Activate then
    // does anything.
    if (MnemonicOf(c->text()) == ch) return c;
    if (Window* deeper = FindMnemonic(c, ch)) return deeper;
  }
  return nullptr;
}
}  // namespace

std::vector<Window*> Window::TabStops() {
  std::vector<Window*> stops;
  CollectTabStops(this, stops);
  return stops;
}

bool Window::OnDialogKey(const KeyEvent& key) {
  switch (key.key) {
    case Key::Tab: {
      const std::vector<Window*> stops = TabStops();
      if (stops.empty()) return true;
      const auto at = std::find(stops.begin(), stops.end(), GetFocus());
      // Focus outside the stops enters at the first, or with shift at the last. Stepping back adds
      // the size before taking one off, so the unsigned index cannot go below zero: from 0 of 4 it
      // is (0 + 4 - 1) % 4 = 3.
      size_t next;
      if (at == stops.end())
        next = key.shift ? stops.size() - 1 : 0;
      else if (key.shift)
        next = (static_cast<size_t>(at - stops.begin()) + stops.size() - 1) % stops.size();
      else
        next = (static_cast<size_t>(at - stops.begin()) + 1) % stops.size();
      stops[next]->SetFocus();
      return true;
    }
    case Key::Enter:
      Send(kMsgCommand, MakeWParam(kIdOk, kNotifyClicked), 0);
      return true;
    case Key::Escape:
      Send(kMsgCommand, MakeWParam(kIdCancel, kNotifyClicked), 0);
      return true;
    case Key::Character: {
      // With ctrl held the character is reported as not handled, so it never triggers a mnemonic.
      if (key.ctrl) return false;
      Window* target = FindMnemonic(this, key.ch);
      return target && target->Activate();
    }
    default:
      return false;
  }
}
