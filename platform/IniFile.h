// IniFile: reading one value of an INI file with the semantics of the
// Windows profile-string call (GetPrivateProfileString): the default on a missing file, section or
// key; section and key names compared without case; the value trimmed of
// surrounding blanks and of one pair of enclosing quotes; the result cut to
// fit a buffer of the given size (260 characters, terminator included).
// Thread contract: free of shared state; safe on any thread.
#pragma once

#include <cstddef>
#include <string>

class IniFile {
 public:
  static constexpr size_t kPathBufferSize = 260;
  // Files above this size are not read (the default answers).
  static constexpr size_t kMaxFileSize = 1024 * 1024;

  static std::string GetProfileString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue, const std::string& path,
                                      size_t bufferSize = kPathBufferSize);
};
