#pragma once
// Results of the detour engine's operations; 0 is success.
#include <cstdint>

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

}  // namespace detour
