// HandlerException: a visualization handler could not build its parts. The
// feedback module catches it; it never reaches the engine.
// Thread contract: a plain value.
#pragma once

#include <exception>

class HandlerException : public std::exception {
 public:
  const char* what() const noexcept override { return "visualization handler cannot be built"; }
};
