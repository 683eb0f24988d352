/*
 * Keeps the trace topics as one bit mask, filled from the environment on first use or replaced by
 * Configure, and formats the lines and window names.
 */
#include "platform/window/WindowTrace.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/window/Window.h"

unsigned& WindowTrace::Topics() {
  static unsigned topics = Parse(std::getenv("TUNEBOX_TRACE"));
  return topics;
}

unsigned WindowTrace::Parse(const char* list) {
  unsigned topics = 0;
  // An unset variable arrives as null and counts as an empty list, so no topic is on.
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view word = rest.substr(0, comma);
    // Words match exactly: "window,input" gives 1 | 2 = 3, but "window, input" gives 1 because of
    // the space.
    if (word == "window") topics |= kWindow;
    if (word == "input") topics |= kInput;
    // The last word needs its own case: npos + 1 wraps to 0, which would parse the same word
    // forever.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return topics;
}

void WindowTrace::Configure(const char* list) {
  Topics() = Parse(list);
}

void WindowTrace::Line(Topic topic, const std::string& text) {
  std::fprintf(stderr, "tunebox-trace %s: %s\n", topic == kWindow ? "window" : "input",
               text.c_str());
}

std::string WindowTrace::Name(const Window* window) {
  if (!window) return "nothing";
  const Window* top = window;
  while (top->parent()) top = top->parent();
  const std::string title = "'" + top->text() + "'";
  if (window == top) return title;
  return "control " + std::to_string(window->id()) + " in " + title;
}
