// SystemMessageBox: a message box with one button, shown by SDL without a
// window, an event loop or SDL_Init of our own, for programs that carry no
// window system (the launcher). SDL is loaded only when a box is shown, so a
// program that shows none starts without SDL's libraries, and one on a system
// without SDL still runs. SDL picks the desktop's way (zenity where it is
// installed, else a plain X11 box) and lays the box out and places it.
// Thread contract: the calling thread; it blocks until the box is closed.
#pragma once

#include <cstdint>

struct SystemMessageBoxColours {
  // 0x00RRGGBB each.
  uint32_t background;
  uint32_t text;
  uint32_t buttonBorder;
  uint32_t buttonFace;
  uint32_t buttonHover;
};

class SystemMessageBox {
 public:
  // Shows `text` (lines split at '\n') under `title` with one button, which
  // Enter, Esc and the close box press as well; returns once the box is gone.
  // False when no box could be shown (no display, no SDL): the caller says
  // it another way.
  static bool Show(const char* title, const char* text, const char* button,
                   const SystemMessageBoxColours& colours);
};
