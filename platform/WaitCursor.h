// WaitCursor: shows the busy cursor for the life of the object. They nest:
// the arrow comes back when the outermost one ends (a skin load inside a mix
// load keeps the busy cursor up). Without a window system (tests, tools) it
// does nothing; the window layer installs the hooks when it starts.
// Thread contract: user-interface thread only.
#pragma once

using CursorHook = void (*)();

// The window layer's way to show and restore the cursor; null hooks do nothing.
void InstallWaitCursorHooks(CursorHook begin, CursorHook end);

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  // How many are alive now.
  static int depth();
};
