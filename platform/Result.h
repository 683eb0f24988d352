// Result<T>: the value an operation returns, or the reason it could not.
// Result<void> (alias Status): an operation that gives no value, only success or a reason.
// Both are [[nodiscard]]: a dropped failure is a compile error, so an ignored one is a choice
// written out (see DiscardResult).
// Thread contract: a plain value; no shared state.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

struct Failure {
  std::string message;
};

inline Failure Fail(std::string message) {
  return Failure{std::move(message)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() {
    assert(ok());
    return std::get<T>(state_);
  }
  const T& value() const {
    assert(ok());
    return std::get<T>(state_);
  }
  T take() {
    assert(ok());
    return std::move(std::get<T>(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<Failure>(state_).message;
  }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const std::string& error() const {
    assert(!ok());
    return message_;
  }

 private:
  bool failed_ = false;
  std::string message_;
};

using Status = Result<void>;

inline Status Ok() {
  return Status();
}

// For a function whose interface stays a boolean with an optional reason: hands the reason of a
// failed result to `why` (when given) and says whether it succeeded.
template <typename T>
inline bool ReportTo(std::string* why, const Result<T>& result) {
  if (!result && why) *why = result.error();
  return result.ok();
}

// For the few places where a failure has no one to tell (a best-effort clean-up, a reply whose
// asker is gone). Call sites say why in a comment.
template <typename T>
inline void DiscardResult(Result<T>&&) {}

// Returns early from the enclosing function with the reason of a failed result; the enclosing
// function returns any Result<U>. The expression is evaluated once.
#define TB_TRY(expr)                                         \
  do {                                                       \
    if (auto tb_try_result_ = (expr); !tb_try_result_)       \
      return ::Failure{std::string(tb_try_result_.error())}; \
  } while (false)
