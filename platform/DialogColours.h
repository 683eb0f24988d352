// The application-wide dialog colours: every dialog and message box paints its
// background and text in them. Windows colour values (red in bits 0-7).
// Thread contract: set on the user-interface thread, readable from any thread.
#pragma once

#include <cstdint>

struct DialogColours {
  uint32_t background;
  uint32_t text;
};

// A light grey face with black text until a skin says otherwise.
constexpr DialogColours kDefaultDialogColours{0x00C0C0C0u, 0x00000000u};

void SetDialogColours(DialogColours colours);
DialogColours GetDialogColours();
