// XaudioException: the engine wrapper could not be built (interface version
// mismatch, or no memory).
// Thread contract: a plain value.
#pragma once

#include <cstdint>
#include <exception>

class XaudioException : public std::exception {
 public:
  static constexpr int32_t kOutOfMemory = -100;
  static constexpr int32_t kVersionMismatch = -106;

  explicit XaudioException(int32_t code) : code_(code) {}
  int32_t code() const { return code_; }
  const char* what() const noexcept override {
    return code_ == kVersionMismatch ? "Xaudio DLL API version mismatch"
                                     : "Xaudio engine creation failed";
  }

 private:
  int32_t code_;
};
