// NativeWindow: the SDL window under a top-level Window. Shaped where the
// display supports shapes (X11), plain elsewhere (the headless offscreen
// driver), where the shape is only recorded by the owning Window.
// Its geometry and shape are in the screen's pixels; the owning Window maps
// its own (scaled) pixels to them.
// Thread contract: user-interface thread only (SDL's video calls stay there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Region.h"
#include "platform/Surface.h"
#include "platform/window/Input.h"

struct SDL_Surface;
struct SDL_Rect;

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
  // Sets the topmost state on the system window again, even where SDL
  // believes it is set: before a hidden window is shown again.
  void ReassertTopmost();
  void Minimize();
  void Restore();
  void Raise();
  void SetIcon(const Surface& icon);
  // Keeps this window above its owner (the window manager's transient-for).
  void SetOwner(NativeWindow* owner);
  // Copies the back buffer (0x00RRGGBB) to the screen, each pixel a `scale`
  // x `scale` block. Only what changed since the last present is scaled
  // and sent, unless the screen lost the window's pixels (see Stale);
  // `painted`, when given, bounds where the buffer can differ from the last
  // present, so the rest is not compared.
  void Present(const Surface& pixels, int scale, const Rect* painted = nullptr);
  // The display lost what the window showed (exposed, shown, restored,
  // resized): the next present sends everything.
  void Stale() { stale_ = true; }
  // What the window shows now: the last presented pixels at the window's
  // size on the screen (0x00RRGGBB, top-down). Tests read it; on the
  // headless driver it is the only place the presented frame exists.
  Surface PresentedFrame() const;
  // The window's size on the screen.
  Point Size() const;

 private:
  static void ReportFirstFrame();
  NativeWindow() = default;
  void KeepPosition();

  void PresentWhole(SDL_Surface* screen, const Surface& pixels, int scale);
  bool PresentChanges(SDL_Surface* screen, const Surface& pixels, int scale, const Rect& painted);

  void* window_ = nullptr;  // SDL_Window
  uint32_t id_ = 0;
  bool shaped_ = false;
  Point at_;
  // What the screen shows, at the window's own size: the last present.
  Surface shown_;
  int shownScale_ = 0;
  const void* shownScreen_ = nullptr;  // the SDL surface it went to
  bool stale_ = true;
  // What a present found changed and sent, kept so each present reuses them.
  std::vector<Rect> areas_;
  std::vector<SDL_Rect> sent_;
};
