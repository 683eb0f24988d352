// ParcelNotice: what the launcher tells the user when the player does not
// start, in the manner of its dialog: the dialog's title and Close button, its
// words for a player that is not installed, and words of the same kind for
// every other reason, in lines short enough for a small box.
// Thread contract: constants and functions without state.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/ParcelLauncher.h"
#include "platform/msgbox/SystemMessageBox.h"

class ParcelNotice {
 public:
  static constexpr char kTitle[] = "Vadid Lumora Music File";
  // The dialog's "&Close": the system's boxes show no mnemonics.
  static constexpr char kButton[] = "Close";
  // About as many characters as the dialog's text area holds on a line.
  static constexpr size_t kLineChars = 48;
  // The dialog colours: a light grey face with black text.
  static constexpr SystemMessageBoxColours kColours = {0xC0C0C0, 0x000000, 0x404040, 0xC0C0C0,
                                                       0x000080};

  // The message for an outcome other than kStarted, as one paragraph.
  static std::string Text(const ParcelLauncher::Report& report);
  // `text` broken into lines of at most `width` characters at blanks (a
  // longer word, such as a path, is cut); runs of blanks at a break go.
  static std::string Wrap(const std::string& text, size_t width);
};
