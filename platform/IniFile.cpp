/*
 * Scans an INI file line by line for the first matching key inside a matching section and returns
 * its value, or the prepared default. Trim and SameNoCase normalise the comparisons, and Fit cuts
 * whichever text is returned. The file is opened and scanned anew on every call.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& s) {
  const auto* blank = " \t\r\n";
  const size_t a = s.find_first_not_of(blank);
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(blank);
  return s.substr(a, b - a + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Fit(std::string value, size_t bufferSize) {
  // The size includes a terminator, so 260 keeps 259 characters. Zero is handled first because
  // bufferSize - 1 would wrap around to a huge value.
  if (bufferSize == 0) return {};
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

}  // namespace

std::string IniFile::GetProfileString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue, const std::string& path,
                                      size_t bufferSize) {
  // Windows strips trailing blanks off the default (only those).
  std::string fallback = defaultValue;
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
    fallback.pop_back();
  fallback = Fit(std::move(fallback), bufferSize);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fallback;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the conversion to size_t.
  if (size < 0 || static_cast<size_t>(size) > kMaxFileSize) return fallback;
  in.seekg(0);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    // The stream is binary, so the carriage return of a CRLF line is still there and is trimmed
    // here.
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      // "[ Main ] x" opens section Main, since text after the bracket is ignored. A header without
      // a closing bracket ends the current section. A section that appears twice is searched in
      // both places.
      inSection = close != std::string::npos && SameNoCase(Trim(t.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (!SameNoCase(Trim(t.substr(0, eq)), key)) continue;
    // Only the first "=" splits the line, so "a=b=c" gives key a and value "b=c".
    std::string value = Trim(t.substr(eq + 1));
    // At least two characters are needed, so a lone quote stays as it is. Blanks inside the quotes
    // survive because trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return Fit(value, bufferSize);
  }
  return fallback;
}
