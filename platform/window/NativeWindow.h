// NativeWindow: the SDL window under a top-level Window. Shaped where the
// display supports shapes (X11), plain elsewhere (the headless offscreen
// driver), where the shape is only recorded by the owning Window.
// Thread contract: user-interface thread only (SDL's video calls stay there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "platform/window/Input.h"

class NativeWindow {
 public:
  // `shape` null for a rectangular window. Null result when SDL refuses.
  static std::unique_ptr<NativeWindow> Create(const std::string& title, const Rect& screenRect,
                                              const Region* shape, uint32_t style);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  uint32_t id() const { return id_; }
  bool shaped() const { return shaped_; }

  void SetTitle(const std::string& title);
  // Keeps the asked position: SDL moves shaped windows away and back on its
  // own around shape and size changes, and this window goes back each time.
  void Move(const Rect& screenRect);
  // Where the display server has the window's client area now (on X11 asked
  // of the server, not SDL's record, which stale move events overwrite).
  Point QueryPosition() const;
  // The display's own id of the window (the X window), 0 without one: what
  // another program is told to stack its window over.
  uint64_t SystemId() const;
  // False when this window cannot take a shape (made rectangular): the owner
  // then makes a new shaped window.
  bool SetShape(const Region& shape, int width, int height);
  void Show(bool show);
  void SetTopmost(bool on);
  void Minimize();
  void Restore();
  void Raise();
  void SetIcon(const Surface& icon);
  // Keeps this window above its owner (the window manager's transient-for).
  void SetOwner(NativeWindow* owner);
  // Copies the back buffer (top-down 0x00RRGGBB) to the screen.
  void Present(const Surface& pixels);

 private:
  static void ReportFirstFrame();
  NativeWindow() = default;
  void KeepPosition();

  void* window_ = nullptr;  // SDL_Window
  uint32_t id_ = 0;
  bool shaped_ = false;
  Point at_;
};
