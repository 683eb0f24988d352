/*
 * Maps string and integer settings onto a SettingsStore. The key path is rebuilt from rootPath and
 * subKey on every call, so a changed subKey applies from the next one. ReadInt goes through
 * ReadString, so it too overwrites the text behind an earlier returned reference.
 */
#include "player/settings/CReg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

CReg::CReg() : rootPath(kRootPath) {}

CReg::CReg(SettingsStore store) : rootPath(kRootPath), store_(std::move(store)) {}

std::string CReg::KeyPath() const {
  return std::string(kRootKey) + "\\" + rootPath + subKey;
}

const std::string& CReg::ReadString(const std::string& name, const std::string& defaultValue) {
  // The default may be this object's own previous result.
  std::string fallback = defaultValue;
  std::optional<std::string> text = store_.Read(KeyPath(), name);
  if (text) {
    const size_t nul = text->find('\0');
    if (nul != std::string::npos) text->resize(nul);
  }
  if (!text || text->size() + 1 > kValueBufferBytes) {
    result_ = std::move(fallback);
  } else {
    result_ = std::move(*text);
  }
  return result_;
}

int CReg::ReadInt(const std::string& name, int defaultValue) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", defaultValue);
  const std::string& value = ReadString(name, text);
  // strtoll saturates on overflow, so even a very long digit string lands in the clamps below.
  const long long number = std::strtoll(value.c_str(), nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

void CReg::WriteString(const std::string& name, const char* data, size_t length) {
  // Building a string from null with a nonzero length is undefined, so null data is written as an
  // empty value.
  if (!data) length = 0;
  std::string value = length ? std::string(data, length) : std::string();
  const size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  store_.Write(KeyPath(), name, value);
}
