/*
 * Turns a write's result code into a system error, and that error into a short cause for messages.
 * An empty cause means the error is not treated as fatal.
 */
#include "tiles/write_failure.h"

#include "base/platform.h"

std::uint32_t SystemErrorOf(std::uint32_t result) {
  // The upper half must be exactly 0x8007. For example, 0x80070005 gives 5 and 0x00000005 gives 0,
  // which FatalWriteCause maps to no cause.
  return (result & 0xFFFF0000u) == 0x80070000u ? (result & 0xFFFFu) : 0;
}

bool IsFatalWriteError(std::uint32_t systemError) { return !FatalWriteCause(systemError).empty(); }

std::string FatalWriteCause(std::uint32_t systemError) {
  switch (systemError) {
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
      return "the disk is full";
    case kErrorPathNotFound:
      return "the folder is gone";
    case kErrorAccessDenied:
      return "access is denied";
    default:
      return "";
  }
}
