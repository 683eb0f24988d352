// CReg: the player's view of its settings, the registry key
// HKEY_LOCAL_MACHINE\<rootPath><subKey> in the settings store. Every call opens
// and closes the key (the hive) itself; nothing stays open between calls.
// Thread contract: one thread per object; it lives on the stack of its user.
#pragma once

#include <cstddef>
#include <string>

#include "platform/SettingsStore.h"

class CReg {
 public:
  // The registry root every player key lives under.
  static constexpr char kRootKey[] = "HKEY_LOCAL_MACHINE";
  static constexpr char kRootPath[] =
      "Software\\Lumora Interactive\\Vadid Lumora Tonefold Desktop Player\\1.0\\";
  // Size of the buffer a value is read into, its terminating zero included:
  // a text of kValueBufferBytes characters or more reads as the default.
  static constexpr size_t kValueBufferBytes = 260;

  CReg();
  // For tests and tools: a store other than the environment's.
  explicit CReg(SettingsStore store);
  virtual ~CReg() = default;

  // The value `name` of the current key, or `defaultValue` when the key or
  // value is missing or the text does not fit the 260-byte buffer. The text
  // ends at its first NUL, as a string value does. The reference stays valid
  // until the next call on this object.
  const std::string& ReadString(const std::string& name, const std::string& defaultValue);

  // ReadString with the default as "%d" text, converted as atoi does (leading
  // blanks, optional sign, leading digits; anything else gives 0). Numbers
  // outside int clamp to INT_MIN / INT_MAX rather than overflow.
  int ReadInt(const std::string& name, int defaultValue);

  // Writes `length` bytes of `data` as the string value `name`, creating the
  // key. Failure (no rights, no folder) is silent. Bytes from a NUL on are not
  // stored, as a string value would not give them back.
  void WriteString(const std::string& name, const char* data, size_t length);

  // The key path in the store: kRootKey\rootPath subKey.
  std::string KeyPath() const;

  std::string rootPath;
  std::string subKey;

 private:
  SettingsStore store_;
  std::string result_;
};
