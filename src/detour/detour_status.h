#pragma once
// The codes a failed operation of the detour engine carries in its Result,
// and the words each stands for.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace detour {

enum Status : std::int32_t {
  kOk = 0,
  kAlreadyInitialized = 1,
  kNotInitialized = 2,
  kAlreadyCreated = 3,
  kNotCreated = 4,
  kAlreadyEnabled = 5,
  kNotEnabled = 6,
  kNotExecutable = 7,
  // The first instructions of the target cannot be moved safely.
  kUnsupportedFunction = 8,
  kOutOfMemory = 9,
  kProtectionFailed = 10,
  kInvalidArgument = 11,
};

// What a status means, for log lines ("unsupported instruction").
const char* StatusText(std::int32_t status);

// "<what> at 0x<address>": a step that names the code it worked on.
std::string StepAt(const char* what, std::uint32_t address);
// A failed step of the engine: the status is the code, its words the cause.
Result Failure(Status status, std::string step);
// The same for a step whose system call failed: the system's words for
// systemError, read right after that call, follow the status's
// ("memory protection could not be changed: access is denied").
Result SystemFailure(Status status, std::string step, std::uint32_t systemError);

}  // namespace detour
