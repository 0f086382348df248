/*
 * Turns the detour engine's status codes into words and into Results for failed steps. Each Result
 * is tagged with CodeKind::kDetourStatus, so its code reads as a Status; SystemFailure also
 * appends the platform's text for a system error.
 */
#include "detour/detour_status.h"

#include <cstdio>
#include <utility>

#include "base/platform.h"

namespace detour {

// Takes any 32-bit value, so a number outside the enum yields "unknown status" rather than
// nothing.
const char* StatusText(std::int32_t status) {
  switch (status) {
    case kOk:
      return "ok";
    case kAlreadyInitialized:
      return "already initialized";
    case kNotInitialized:
      return "not initialized";
    case kAlreadyCreated:
      return "already hooked";
    case kNotCreated:
      return "not hooked";
    case kAlreadyEnabled:
      return "already enabled";
    case kNotEnabled:
      return "not enabled";
    case kNotExecutable:
      return "not executable code";
    case kUnsupportedFunction:
      return "unsupported instruction";
    case kOutOfMemory:
      return "out of memory";
    case kProtectionFailed:
      return "memory protection could not be changed";
    case kInvalidArgument:
      return "invalid argument";
    default:
      return "unknown status";
  }
}

std::string StepAt(const char* what, std::uint32_t address) {
  char text[96];
  // Example: "hooking the function" at 0x401000 gives "hooking the function at 0x00401000".
  // snprintf cuts off text past 95 characters.
  std::snprintf(text, sizeof text, "%s at 0x%08X", what, static_cast<unsigned>(address));
  return text;
}

Result Failure(Status status, std::string step) {
  return Result::Failure(CodeKind::kDetourStatus, static_cast<std::uint32_t>(status), std::move(step),
                         StatusText(status));
}

Result SystemFailure(Status status, std::string step, std::uint32_t systemError) {
  return Result::Failure(CodeKind::kDetourStatus, static_cast<std::uint32_t>(status), std::move(step),
                         std::string(StatusText(status)) + ": " + g_platform.errorText(systemError));
}

}  // namespace detour
