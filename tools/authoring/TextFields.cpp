/*
 * Strict number parsing: the field must be consumed to its end.
 */
#include "tools/authoring/TextFields.h"

#include <cerrno>
#include <cstdlib>

bool ParseInt32(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  // Cleared first, since strtoll sets errno on overflow but never resets it.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}
