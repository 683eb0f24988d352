// Window: the base of every window of the layer, top-level or child. A
// program's window derives from it (or from Dialog) and overrides the hooks it
// needs; each default does what the system would do. Top-level windows get a
// native window (an SDL window) when first shown and a back buffer that all
// their children paint into; child windows are light objects drawn in software.
//
// Scale: a top-level window has an integer factor (WindowSystem::scale) at
// which the screen shows its pixels: its native window, shape and presented
// picture are that many times larger, nearest-neighbour. Everything the
// program sees stays in the window's own pixels: rectangles, points, input,
// the back buffer (see WindowSystem for the screen's coordinates).
//
// Ownership: the program owns its window objects (members, unique_ptr); a
// parent only observes its children. Destroy() a window before its object
// goes (a dialog's modal run does it itself); the base destructor destroys a
// window that is still there, but then no derived hook runs.
//
// Thread contract: user-interface thread only. handle() may be handed to any
// thread for PostMessage (MessageQueue.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "platform/window/Canvas.h"
#include "platform/window/Input.h"
#include "platform/window/MessageQueue.h"

class NativeWindow;
class Button;

// Style bits given at creation.
inline constexpr uint32_t kStyleVisible = 1u << 0;
inline constexpr uint32_t kStyleDisabled = 1u << 1;
inline constexpr uint32_t kStyleTabStop = 1u << 2;
// Top-level: a frame and title bar from the window manager (otherwise none).
inline constexpr uint32_t kStyleCaption = 1u << 3;
// Top-level: a one-pixel border drawn by the layer.
inline constexpr uint32_t kStyleBorder = 1u << 4;
// Top-level: no task-bar entry (tool windows, pop-ups).
inline constexpr uint32_t kStyleToolWindow = 1u << 5;
inline constexpr uint32_t kStyleTopmost = 1u << 6;

// What an owner-drawn button asks its drawing for.
inline constexpr unsigned kItemSelected = 1u << 0;
inline constexpr unsigned kItemDisabled = 1u << 1;
inline constexpr unsigned kItemFocus = 1u << 2;
// Focused, and the user moves the focus with the keyboard: show where it is
// (see WindowSystem::focusCues).
inline constexpr unsigned kItemFocusCue = 1u << 3;

struct DrawItemInfo {
  Canvas& canvas;  // the button's client coordinates
  Rect rect;       // the button's client rectangle
  unsigned state;  // kItem* bits
  int id;          // the control id
  Button* button;
};

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A top-level window at a screen rectangle in pixels, hidden until Show
  // unless kStyleVisible is given. Runs OnCreate; false if it refuses.
  bool CreateTopLevel(std::string_view text, const Rect& screenRect, uint32_t style,
                      Window* owner = nullptr);
  // A child at a rectangle in the parent's client pixels.
  bool CreateChild(Window* parent, int id, const Rect& rect, std::string_view text, uint32_t style);
  // Runs OnDestroy (then the children's), releases the handle, the timers,
  // the focus and the capture. Safe to call twice.
  void Destroy();
  bool created() const { return handle_ != kNoWindow; }

  WindowHandle handle() const { return handle_; }
  int id() const { return id_; }
  Window* parent() const { return parent_; }
  Window* owner() const { return owner_; }
  bool topLevel() const { return created() && parent_ == nullptr; }
  Window* TopLevel();
  const std::vector<Window*>& children() const { return children_; }
  Window* FindChild(int id) const;

  const std::string& text() const { return text_; }
  void SetText(std::string_view text);

  // Geometry: rect() is in the parent's client pixels, or screen pixels for a
  // top-level window.
  const Rect& rect() const { return rect_; }
  int width() const { return rect_.Width(); }
  int height() const { return rect_.Height(); }
  Rect ClientRect() const { return Rect{0, 0, rect_.Width(), rect_.Height()}; }
  Rect ScreenRect() const;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  void Move(const Rect& r);
  void SetPosition(int x, int y) { Move(Rect{x, y, x + width(), y + height()}); }
  void SetSize(int w, int h) { Move(Rect{rect_.left, rect_.top, rect_.left + w, rect_.top + h}); }
  // Centres a top-level window over `over` (its owner for dialogs), or on the screen.
  void CenterOver(const Window* over);

  void Show(bool show);
  bool visible() const { return visible_; }
  bool VisibleOnScreen() const;
  void Enable(bool enable);
  bool enabled() const { return enabled_; }
  bool tabStop() const { return tabStop_; }
  void SetTabStop(bool on) { tabStop_ = on; }

  void SetFocus();
  bool HasFocus() const;
  void SetCapture();
  static void ReleaseCapture();
  static Window* GetCapture();
  static Window* GetFocus();
  // The active top-level window of this program, or null when another
  // program is active. Keys go to its focus (or to it, with no focus).
  static Window* GetActiveWindow();
  // Our deepest visible window at a screen point; where none of ours is (or
  // the pointer is over another program's window there) the desktop window,
  // never null, so hover logic can compare it with itself.
  static Window* WindowFromPoint(Point screen);
  // The window that stands for the screen outside our windows. It is never
  // created and takes no input; its rectangle is the screen.
  static Window* GetDesktopWindow();

  // Marks the window for repainting (its top-level window repaints and
  // presents on the next loop turn).
  void Invalidate();
  // Marks only this window's own area for repainting: a window that changes
  // each animation tick (a visualization) repaints and presents that area, not
  // the whole top-level window.
  void InvalidateOwnArea();

  bool SetTimer(uint32_t id, uint32_t periodMs) { return ::SetTimer(handle_, id, periodMs); }
  bool KillTimer(uint32_t id) { return ::KillTimer(handle_, id); }
  LResult Send(MessageId id, WParam w = 0, LParam l = 0) {
    return ::SendMessage(handle_, id, w, l);
  }
  bool Post(MessageId id, WParam w = 0, LParam l = 0) { return ::PostMessage(handle_, id, w, l); }

  // --- top-level windows ---
  // The window's outline in client pixels; null for the full rectangle. On a
  // real display it becomes the window's shape; headless it is only recorded.
  void SetRegion(std::optional<Region> region);
  const Region* region() const { return region_ ? &*region_ : nullptr; }
  // Windows it owns follow it into (or out of) the always-on-top band.
  void SetTopmost(bool on);
  bool topmost() const { return topmost_; }
  // Topmost itself or owned by a window in the topmost band: where the window
  // stacks, in the layer's order as on the screen.
  bool InTopmostBand() const;
  void Minimize();
  void Restore();
  bool minimized() const { return minimized_; }
  void SetIcons(const Surface& large, const Surface& small);
  const Surface& largeIcon() const { return largeIcon_; }
  void BringToFront();
  // Paints what is pending and returns the back buffer (top-down pixels).
  const Surface& Snapshot();
  // The back buffer; children and hooks paint into it.
  Surface& backBuffer() { return backBuffer_; }
  // The factor the screen shows this top-level window's pixels at.
  int scale() const { return TopLevelConst()->scale_; }
  // Top-level: the rectangle and the outline (empty without a region) in the
  // screen's pixels, as the display is given them.
  Rect NativeRect() const;
  Region NativeShape() const;

  // The layer's entry points for input (WindowSystem calls them).
  virtual LResult WindowProc(const Message& message);

 protected:
  // --- hooks; defaults do the system's ordinary thing ---
  // After the handle exists, before any child; false aborts creation.
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}
  // Paint the background; the default fills with the dialog face colour.
  // Return true when the background is painted.
  virtual bool OnEraseBkgnd(Canvas& canvas);
  // Paint over the background, under the children.
  virtual void OnPaint(Canvas& canvas) { (void)canvas; }
  // Where a screen point lies; the default is client. Answer Caption to make
  // the point drag the window.
  virtual HitTest OnNcHitTest(Point screen);
  virtual void OnTimer(uint32_t id) { (void)id; }
  // A control's notification; return true when handled.
  virtual bool OnCommand(int id, int code, Window* control);
  virtual void OnHScroll(int code, int pos, Window* bar) { (void)code, (void)pos, (void)bar; }
  virtual void OnVScroll(int code, int pos, Window* bar) { (void)code, (void)pos, (void)bar; }
  // Top-level: the screen shows the windows at a new factor (each is already
  // back on the screen); a window that places itself by another may do so again.
  virtual void OnScaleChanged() {}
  // The window's close box; the default destroys the window.
  virtual void OnClose() { Destroy(); }

 public:
  // Owner-drawn buttons ask their parent to draw them; the default lets the
  // button draw itself (Button::DrawItem).
  virtual void OnDrawItem(DrawItemInfo& info);
  // Mouse points are client coordinates; keys flags are kMouse* bits.
  virtual void OnMouseMove(Point p, unsigned keys) { (void)p, (void)keys; }
  virtual void OnLButtonDown(Point p, unsigned keys) { (void)p, (void)keys; }
  virtual void OnLButtonUp(Point p, unsigned keys) { (void)p, (void)keys; }
  // The wheel turned over this window: `up` notches away from the user
  // (negative toward), `right` notches of a tilt to the right. True when the
  // window took it; otherwise its parent is asked.
  virtual bool OnMouseWheel(int up, int right) {
    (void)up, (void)right;
    return false;
  }
  // The pointer left this window: to another window (of ours or not), or
  // off our windows altogether. Sent once per stay, whether or not the
  // window holds the capture.
  virtual void OnMouseLeave() {}
  // This window lost the mouse capture (to another window or to none).
  virtual void OnCaptureChanged() {}
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  // A top-level window became the active one (the keys come to it) or
  // stopped being it.
  virtual void OnActivate(bool active) { (void)active; }
  // Keys go to the focused window first; true means it took the key.
  virtual bool OnKeyDown(const KeyEvent& key) {
    (void)key;
    return false;
  }
  virtual bool OnKeyUp(const KeyEvent& key) {
    (void)key;
    return false;
  }
  // Text the user typed (UTF-8), after the key that typed it; only the focus
  // gets it.
  virtual void OnChar(std::string_view text) { (void)text; }
  // Whether the focused control keeps this key from the dialog keyboard
  // interface (Enter, Esc, Tab, mnemonics).
  virtual bool WantsKey(const KeyEvent& key) const {
    (void)key;
    return false;
  }
  // Files dropped on the window (from a file manager), in the drop's order.
  // The default hands them to the parent, so a top-level window hears drops
  // on its controls too.
  virtual void OnDropFiles(const std::vector<std::string>& paths) {
    if (parent_) parent_->OnDropFiles(paths);
  }
  // The pixels of the client area (client coordinates) that the window's next
  // OnPaint covers entirely, whatever lies under them: its top-level window
  // paints no background there. Asked of a top-level window's visible
  // children just before they paint; the default covers nothing. A window
  // that finds, when it paints, that it cannot cover what it answered calls
  // InvalidateOwnArea: its top-level window then paints that area again
  // before the screen is given it.
  // Null (the default) covers nothing; the region is the window's and holds
  // until the next call.
  virtual const Region* OpaqueArea() { return nullptr; }
  // Statics let mouse input and hit tests through to their parent.
  virtual bool TakesMouse() const { return true; }
  // The keyboard's way to click (mnemonic, Enter, Space); false when the
  // window has no such action.
  virtual bool Activate() { return false; }
  // Keys no focused control took: the dialog keyboard interface (Tab and
  // Shift-Tab through tab stops, mnemonics, Enter as the kIdOk command and
  // Esc as kIdCancel, both sent to this window as kMsgCommand).
  virtual bool OnDialogKey(const KeyEvent& key);
  // The visible, enabled tab-stop windows below this one, in creation order.
  std::vector<Window*> TabStops();

  // Used by the layer's painting; not for programs.
  void PaintTree(Surface& target, Point origin, const Region& clip);
  void PaintTopLevel();
  // Top-level: shows the back buffer on the screen, looking for changes only
  // where it was painted since the last time.
  void PresentNative();
  bool needsPaint() const { return needsPaint_; }
  NativeWindow* native() { return native_.get(); }
  uint32_t style() const { return style_; }
  bool Contains(Point screen) const;

 private:
  friend class WindowSystem;
  bool Register(std::string_view text, const Rect& rect, uint32_t style);
  void DestroyTree();
  void EnsureNative();
  void AdoptNativePosition();
  const Window* TopLevelConst() const;
  bool ReshapeNative();
  // A new factor, the window then at `at` and `offset` screen pixels more.
  void ApplyScale(int factor, Point at, Point offset);
  void PaintPending();
  // Top-level: `clip` less what the visible children answer they cover.
  const Region& BackgroundClip(const Region& clip);

  WindowHandle handle_ = kNoWindow;
  int id_ = 0;
  Window* parent_ = nullptr;
  Window* owner_ = nullptr;
  std::vector<Window*> children_;
  std::string text_;
  Rect rect_;
  uint32_t style_ = 0;
  bool visible_ = false;
  bool enabled_ = true;
  bool tabStop_ = false;
  bool topmost_ = false;
  bool minimized_ = false;
  bool needsPaint_ = true;
  // Top-level: what the next paint covers (all, or the bounds of the areas
  // marked) and what was painted since the screen was last given the buffer.
  bool paintAll_ = true;
  Rect paintArea_;
  bool presentAll_ = true;
  Rect presentArea_;
  // Top-level: where the last paint put the background, and from what: the
  // paint's clip and the children's answers (where they were then). A frame
  // after frame through the same clip works it out once.
  struct Cover {
    Rect at;
    Region area;
  };
  Region background_;
  Region backgroundFor_;
  std::vector<Cover> covers_;
  bool destroying_ = false;
  // Top-level: the focus inside it, given back when it is activated again.
  Window* lastFocus_ = nullptr;
  std::optional<Region> region_;
  Surface backBuffer_;
  Surface largeIcon_;
  Surface smallIcon_;
  int scale_ = 1;
  // Top-level: where the screen has the window beyond its unscaled
  // position times the factor (0 ... factor - 1 each way). The window
  // manager may put a window at any screen pixel and Ctrl+D keeps it there;
  // the program's moves keep this too, so nothing creeps by a pixel.
  Point screenOffset_;
  std::unique_ptr<NativeWindow> native_;
};
