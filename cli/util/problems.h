// The plans' way of checking every input before anything is done: each
// problem found is kept, in order, and all of them are reported together,
// one line each.
#ifndef QITONG_CLI_UTIL_PROBLEMS_H_
#define QITONG_CLI_UTIL_PROBLEMS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/util/result.h"

namespace qitong::cli {

class Problems {
 public:
  void Add(std::string text) { lines_.push_back(std::move(text)); }
  void Add(const std::vector<std::string>& lines) {
    lines_.insert(lines_.end(), lines.begin(), lines.end());
  }
  bool empty() const { return lines_.empty(); }
  // Every line, joined by "\n".
  Failure AsFailure() const {
    std::string text;
    for (const std::string& line : lines_) {
      text += (text.empty() ? "" : "\n") + line;
    }
    return Fail(std::move(text));
  }

 private:
  std::vector<std::string> lines_;
};

// The value, or nothing with its problem kept (after `prefix`).
template <typename T>
std::optional<T> ValueOrProblem(Result<T> result, Problems& problems,
                                std::string_view prefix = {}) {
  if (!result) problems.Add(std::string(prefix) + result.error());
  return std::move(result).take();
}

}  // namespace qitong::cli

#endif  // QITONG_CLI_UTIL_PROBLEMS_H_
