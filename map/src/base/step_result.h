#pragma once
// How a fallible step of the map tool ended, where no exception is thrown:
// a success, or the step that failed, the system's or library's code and
// the cause in words.
#include <string>
#include <utility>

namespace vmap {

struct StepResult {
  int code = 0;       // errno (or the library's code) of the failed step
  std::string step;   // what was being done, e.g. "deflate"; empty on success
  std::string cause;  // in words
  bool Ok() const { return step.empty(); }

  static StepResult Failure(int code, std::string step, std::string cause) {
    return {code, std::move(step), std::move(cause)};
  }
};

}  // namespace vmap
