// HiddenWindow: a window that is never shown and only receives messages, the
// target of notifications posted from other threads (the audio engine's).
// Thread contract: created, used and destroyed on the user-interface thread;
// its handle may be given to any thread for PostMessage.
#pragma once

#include "platform/window/MessageQueue.h"

class HiddenWindow {
 public:
  HiddenWindow() = default;
  explicit HiddenWindow(WindowProc proc) : handle_(RegisterWindow(std::move(proc))) {}
  ~HiddenWindow() { Destroy(); }
  HiddenWindow(HiddenWindow&& other) noexcept : handle_(other.handle_) {
    other.handle_ = kNoWindow;
  }
  HiddenWindow& operator=(HiddenWindow&& other) noexcept {
    if (this != &other) {
      Destroy();
      handle_ = other.handle_;
      other.handle_ = kNoWindow;
    }
    return *this;
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  static HiddenWindow Create(WindowProc proc) { return HiddenWindow(std::move(proc)); }

  WindowHandle handle() const { return handle_; }
  // Messages still queued for it are dropped.
  void Destroy() {
    if (handle_ != kNoWindow) UnregisterWindow(handle_);
    handle_ = kNoWindow;
  }

 private:
  WindowHandle handle_ = kNoWindow;
};
