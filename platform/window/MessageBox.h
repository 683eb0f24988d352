// MessageBox: the layer's message box: a modal dialog with a title, text
// lines, an optional error icon and an OK button, drawn in the dialog colours.
// Thread contract: user-interface thread only.
#pragma once

#include <string_view>

class Window;

inline constexpr unsigned kMbOk = 0x0000;
inline constexpr unsigned kMbIconError = 0x0010;
inline constexpr unsigned kMbSetForeground = 0x10000;
inline constexpr unsigned kMbTopmost = 0x40000;

// Runs the box modally (its nested loop keeps timers and posted messages
// going) and returns kIdOk, or kIdCancel when closed with Esc or the close box.
// `owner` null: the main window, if any. Topmost and foreground as flagged.
int MessageBox(Window* owner, std::string_view text, std::string_view title, unsigned flags);
