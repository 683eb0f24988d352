// WindowSystem: the layer's process-wide state on the user-interface thread:
// SDL video, the top-level windows in z-order, focus, capture, the active
// window, dragging by caption points, cursors, and the input that real
// devices (SDL events) or tests (the Inject calls) feed in. Both go through
// the same routing, so a headless test exercises what a real click does.
// Thread contract: user-interface thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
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
  Point ScreenSize() const;

  // Test and real input, screen coordinates.
  void InjectMouseMove(Point screen);
  void InjectMouseButton(Point screen, bool down);
  void InjectKey(const KeyEvent& key, bool down);
  // Convenience for tests: move, press and release at a client point.
  void InjectClick(Window& window, Point client);
  // Pretend another program became active (no active window), or ours.
  void SetActiveWindow(Window* window);
  Point mousePosition() const { return mouse_; }
  bool dragging() const { return drag_.window != nullptr; }

  void SetCursor(CursorKind kind);
  CursorKind cursor() const { return cursor_; }

  // The program's main window: the owner of dialogs run without one.
  void SetMainWindow(Window* window) { main_ = window; }
  Window* mainWindow() const { return main_; }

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
  Window* focus() const { return focus_; }
  void SetFocusWindow(Window* w);
  Window* capture() const { return capture_; }
  void SetCaptureWindow(Window* w);
  Window* active() const { return active_; }
  Window* WindowFromPoint(Point screen, bool forInput) const;
  Window* TopLevelFromNativeId(uint32_t id) const;

 private:
  WindowSystem();
  void StartDrag(Window* top, Point screen);
  void DragTo(Point screen);

  WindowCapabilities caps_;
  std::vector<Window*> topLevels_;  // bottom to top
  Window* focus_ = nullptr;
  Window* capture_ = nullptr;
  Window* active_ = nullptr;
  Window* main_ = nullptr;
  Point mouse_;
  bool leftDown_ = false;
  struct Drag {
    Window* window = nullptr;
    Point mouseStart;
    Point windowStart;
  } drag_;
  CursorKind cursor_ = CursorKind::Arrow;
  void* arrowCursor_ = nullptr;
  void* waitCursor_ = nullptr;
  uint32_t wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};
  // The loop is blocked inside SDL's wait: only then does a wake-up need an
  // SDL event (which on X11 goes through the display server).
  std::atomic<bool> sleepingInSdl_{false};
  // Headless waiting (no display events to wait for).
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
};
