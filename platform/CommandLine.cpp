/*
 * Builds one string from argv, starting at index 1; a null entry still contributes its separating
 * space.
 */
#include "platform/CommandLine.h"

std::string CommandLine::Join(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    if (argv[i]) text += argv[i];
  }
  return text;
}
