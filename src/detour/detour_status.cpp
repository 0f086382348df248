#include "detour/detour_status.h"

namespace detour {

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

}  // namespace detour
