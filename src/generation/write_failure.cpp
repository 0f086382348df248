/*
 * Maps system error numbers to words. SystemErrorOf unpacks one from a 0x8007xxxx result code,
 * FatalWriteCause names the errors that stop a run, and FolderErrorCause explains why a folder
 * could not be made.
 */
#include "generation/write_failure.h"

#include "base/platform.h"

std::uint32_t SystemErrorOf(std::uint32_t result) {
  // For example, 0x80070070 gives 0x70, while 0x80004005 gives 0.
  return (result & 0xFFFF0000u) == 0x80070000u ? (result & 0xFFFFu) : 0;
}

// Fatal exactly when FatalWriteCause has words for the error, so the two cannot disagree.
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

std::string FolderErrorCause(std::uint32_t systemError) {
  // Errors of CreateDirectory without a constant of their own elsewhere.
  constexpr std::uint32_t kErrorInvalidName = 0x7B;
  constexpr std::uint32_t kErrorFileNameTooLong = 0xCE;
  switch (systemError) {
    case kErrorPathNotFound:
      return "part of the path does not exist";
    case kErrorAccessDenied:
      return "access is denied";
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
      return "the disk is full";
    case kErrorAlreadyExists:
      return "a file of that name is in the way";
    case kErrorInvalidName:
      return "the name is not valid on Windows";
    case kErrorFileNameTooLong:
      return "the path is too long";
    default:
      // Errors without words give their decimal number; 5000 gives "system error 5000".
      return "system error " + std::to_string(systemError);
  }
}
