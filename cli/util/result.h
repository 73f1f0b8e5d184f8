// "Failed, and why" for all of qitong-wol: a value, or one line that says
// why there is none, ready for the user.
#ifndef QITONG_CLI_UTIL_RESULT_H_
#define QITONG_CLI_UTIL_RESULT_H_

#include <optional>
#include <string>
#include <utility>

namespace qitong::cli {

// What a failing routine returns; converts to any Result.
struct Failure {
  std::string why;
};

inline Failure Fail(std::string why) { return Failure{std::move(why)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit success
  Result(Failure failure)                        // NOLINT: implicit failure
      : why_(std::move(failure.why)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Only when not ok().
  const std::string& error() const { return why_; }
  // The value, or nothing; for callers that report the error themselves.
  std::optional<T> take() && { return std::move(value_); }

 private:
  std::optional<T> value_;
  std::string why_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure)  // NOLINT: implicit failure
      : failed_(true), why_(std::move(failure.why)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return why_; }

 private:
  bool failed_ = false;
  std::string why_;
};

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_RESULT_H_
