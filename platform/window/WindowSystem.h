// WindowSystem: the layer's process-wide state on the user-interface thread:
// SDL video, the top-level windows in z-order, focus, capture, the active
// window, modal runs, dragging by caption points, cursors, and the input that
// real devices (SDL events) or tests (the Inject calls) feed in. Both go
// through the same routing, so a headless test exercises what a real click does.
//
// Stacking: two bands, the always-on-top one above; inside a band an owned
// window stays above its owner, and a window owned by a window of the top
// band is in the top band too (as the window manager stacks them).
// Focus: each top-level window keeps its own; the system's focus is the
// active window's, and keys go there.
// Scale: the screen shows every top-level window at one integer factor, the
// desktop's (GDK_SCALE, else 2 on a screen of 192 dpi or more), and Ctrl+D
// toggles 1x and 2x while the program runs. The program's coordinates stay
// in unscaled pixels: a window's rectangle, the screen's size (the screen's
// pixels over the factor), the pointer's position, every input point. The
// layer maps them to the screen: a window at (x, y) of size w x h is at
// (x * f, y * f) on the screen, f * w x f * h large. The factor is not
// stored anywhere; each run starts with the desktop's.
// Thread contract: user-interface thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/Input.h"
#include "platform/window/MessageQueue.h"

class Window;

enum class CursorKind { Arrow, Wait };

struct WindowCapabilities {
  bool realDisplay = false;  // a display server (X11); false on the offscreen driver
  bool shapes = false;       // window shapes are applied, not just recorded
};

class WindowSystem : public EventSource {
 public:
  // Starts SDL video on first use (the offscreen driver when no display opens)
  // and installs itself as the message loop's event source.
  static WindowSystem& Get();

  const WindowCapabilities& capabilities() const { return caps_; }
  // In unscaled pixels: the screen's own over the factor.
  Point ScreenSize() const;

  // The factor the screen shows our windows at (1 ... PixelScale::kMaxFactor).
  int scale() const { return scale_; }
  // Shows every top-level window at `factor` (clamped). The active window
  // (else the main window) keeps its top-left corner where it is on the
  // screen, and the others keep their places relative to it in unscaled
  // pixels, so windows docked to it stay docked. A window that the new size
  // takes past an edge of the screen is moved back onto it (whole, when it
  // fits), then every window hears OnScaleChanged. A drag in progress ends.
  void SetScale(int factor);

  // Test and real input, screen coordinates.
  void InjectMouseMove(Point screen);
  void InjectMouseButton(Point screen, bool down);
  // The pointer left our windows: it is at `screen`, over another program's
  // window or the desktop. The window under it gets its leave, the capture
  // a move to that point (where WindowFromPoint answers the desktop).
  void InjectMouseLeave(Point screen);
  void InjectKey(const KeyEvent& key, bool down);
  // The wheel turned with the pointer at `screen` (see Window::OnMouseWheel):
  // the window there hears it, else the nearest of its parents that takes it.
  void InjectMouseWheel(Point screen, int up, int right);
  // The display reported the window at `reported`. Such reports can be stale
  // (after hide, resize and show SDL names places the window never went), so
  // the window takes the server's own answer instead, and only when the
  // window is shown and not being dragged by the layer.
  void InjectWindowMoved(Window& top, Point reported);
  // Typed text (UTF-8) for the focus of the active window.
  void InjectText(std::string_view utf8);
  // Files dropped at a screen point, in the drop's order: the window there
  // hears them (OnDropFiles) if it takes input, as a click there would.
  void InjectDrop(Point screen, const std::vector<std::string>& paths);
  // Convenience for tests: move, press and release at a client point.
  void InjectClick(Window& window, Point client);
  // Pointer input as the display reports it: a point in the top-level
  // window's pixels on the screen (so `scale()` times its own). Real events
  // come in through these; tests use them to click where the screen shows
  // a control.
  void InjectNativeMouseMove(Window& top, Point native);
  void InjectNativeMouseButton(Window& top, Point native, bool down);
  // Makes a window of ours active (its remembered focus comes back), or none
  // (another program is active). A window disabled by a modal run hands the
  // activation to the innermost modal window.
  void SetActiveWindow(Window* window);
  // Focus cues: whether controls show where the keyboard focus is. As on
  // desktops, they show once the user moves the focus with the keyboard
  // (Tab) and hide again at the next mouse press; every window repaints.
  bool focusCues() const { return focusCues_; }
  void ShowFocusCues(bool show);
  Point mousePosition() const { return mouse_; }
  bool dragging() const { return drag_.window != nullptr; }

  void SetCursor(CursorKind kind);
  CursorKind cursor() const { return cursor_; }

  // The program's main window: the owner of dialogs run without one.
  void SetMainWindow(Window* window) { main_ = window; }
  Window* mainWindow() const { return main_; }
  // The owner of a dialog run without one: the active window, else the
  // innermost modal window, else the main window.
  Window* DefaultOwner() const;
  // A modal run (a dialog's, or a desktop chooser's with a null dialog):
  // every other top-level window is disabled until EndModal ends the
  // innermost run and enables again those of them that still exist. Runs nest.
  void BeginModal(Window* dialog);
  void EndModal();
  Window* desktop() const { return desktop_.get(); }

  // EventSource.
  void Pump() override;
  void Idle() override;
  void Wait(int timeoutMs) override;
  void Wake() override;

  // Paint every invalidated top-level window now (tests, benchmarks).
  void PaintAll();

  // Bookkeeping from Window.
  void AddTopLevel(Window* w);
  void RemoveTopLevel(Window* w);
  void ToFront(Window* w);
  void WindowGone(Window* w);
  // A top-level window was hidden: the activation moves on if it had it.
  void WindowHidden(Window* w);
  // Bottom to top.
  const std::vector<Window*>& topLevels() const { return topLevels_; }
  Window* focus() const { return focus_; }
  void SetFocusWindow(Window* w);
  Window* capture() const { return capture_; }
  void SetCaptureWindow(Window* w);
  Window* active() const { return active_; }
  // Null where no window of ours takes the point (the public answer there is
  // the desktop window).
  Window* WindowFromPoint(Point screen, bool forInput) const;
  Window* TopLevelFromNativeId(uint32_t id) const;

 private:
  WindowSystem();
  ~WindowSystem();
  // The trace line of a button press or release and where it goes.
  void TraceButton(const char* what, Point screen, const Window* target) const;
  void StartDrag(Window* top, Point screen);
  void DragTo(Point screen);
  void Restack();
  void SetFocusInActive(Window* w);
  // Tells the top-level windows that stopped and started being active.
  static void TellActivation(Window* old, Window* now);
  void ActivateAfter(Window* gone, bool tellGone);
  void TrackHover(Window* under);
  Point EventPoint(const Window& top, Point native) const;
  // The pointer's position from the display, in unscaled pixels: as `top`
  // counts them (it may sit at a screen pixel between two unscaled ones), or
  // plainly over the factor.
  Point GlobalMouse(const Window& top) const;
  Point GlobalMouse() const;
  bool IsScaleKey(const KeyEvent& key) const;
  void HandleEvent(union SDL_Event& e);
  void OnWindowEvent(Window* top, int event, int data1, int data2);
  void DeliverDrop();

  WindowCapabilities caps_;
  int scale_ = 1;
  std::vector<Window*> topLevels_;  // bottom to top
  Window* focus_ = nullptr;
  Window* capture_ = nullptr;
  Window* active_ = nullptr;
  Window* main_ = nullptr;
  Window* hover_ = nullptr;  // the window under the pointer that got its moves
  // The pointer is over no window of ours (a real display said it left).
  bool pointerAway_ = false;
  // A key's text arrives between its press and release. When the press moved the focus
  // (it opened a dialog, a mnemonic chose a button), the text belongs to the
  // window that had the focus then, which has had its key: the new focus must
  // not get it. Only compared, never followed: the window may have gone.
  const Window* keyPressFocus_ = nullptr;
  bool keyTextPending_ = false;
  struct ModalRun {
    Window* dialog;
    std::vector<Window*> disabled;  // what the run disabled, to enable again
  };
  std::vector<ModalRun> modals_;
  std::unique_ptr<Window> desktop_;
  Point mouse_;
  bool leftDown_ = false;
  bool focusCues_ = false;
  struct Drag {
    Window* window = nullptr;
    Point mouseStart;
    Point windowStart;
  } drag_;
  // The files of a drag and drop under way: SDL reports them one by one
  // between its begin and complete events.
  struct Drop {
    uint32_t windowId = 0;
    std::vector<std::string> paths;
  } drop_;
  CursorKind cursor_ = CursorKind::Arrow;
  void* arrowCursor_ = nullptr;
  void* waitCursor_ = nullptr;
  uint32_t wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};
  // The loop is blocked inside SDL's wait: only then does a wake-up need an
  // SDL event (which on X11 goes through the display server).
  std::atomic<bool> sleepingInSdl_{false};
  // SDL read the display while the loop slept: the turn's events are queued.
  bool pumpedInWait_ = false;
  // Headless waiting (no display events to wait for).
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
};
