// WindowTrace: the window layer's routing decisions written to stderr, for
// debugging real-window runs. TUNEBOX_TRACE is a comma list of topics:
// "window" (activation, focus, capture, the display's focus reports) and
// "input" (which window a button, wheel or key went to, and why). Off, a
// call site costs one test of a number read once.
// Thread contract: the user-interface thread writes the lines; the topics are
// read from the environment on first use (or set by Configure).
#pragma once

#include <string>

class Window;

class WindowTrace {
 public:
  enum Topic : unsigned { kWindow = 1u, kInput = 2u };

  static bool On(Topic topic) { return (Topics() & topic) != 0; }
  // One line "tunebox-trace TOPIC: TEXT" on stderr.
  static void Line(Topic topic, const std::string& text);
  // A window as a line names it: "'title'" for a top-level window, "control
  // ID in 'title'" for a child, "nothing" for none.
  static std::string Name(const Window* window);

  // The topics of a comma list; unknown words are left out.
  static unsigned Parse(const char* list);
  // Sets the topics from a list in place of the environment's.
  static void Configure(const char* list);

 private:
  static unsigned& Topics();
};
