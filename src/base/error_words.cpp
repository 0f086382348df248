/*
 * Maps Windows error codes to three sets of words through one table, searched linearly by Find.
 * SystemErrorText and FolderErrorCause fall back to "system error <n>" for a code not in the
 * table, while FatalWriteCause gives empty text both for an unknown code and for a row whose
 * writing words are null. IsFatalWriteError is only that text being non-empty, so giving a row
 * writing words makes its error count as fatal.
 */
#include "base/error_words.h"

namespace {

struct ErrorWords {
  std::uint32_t code;
  const char* sense;
  // Null where the error does not stop a run.
  const char* writing;
  const char* makingFolder;
};

// Both disk-full codes share their words, so either one is fatal when writing.
constexpr ErrorWords kTable[] = {
    {kErrorFileNotFound, "the file was not found", nullptr, "the file was not found"},
    {kErrorPathNotFound, "the path was not found", "the folder is gone", "part of the path does not exist"},
    {kErrorAccessDenied, "access is denied", "access is denied", "access is denied"},
    {kErrorHandleDiskFull, "the disk is full", "the disk is full", "the disk is full"},
    {kErrorDiskFull, "the disk is full", "the disk is full", "the disk is full"},
    {kErrorInvalidName, "the name is not valid", nullptr, "the name is not valid on Windows"},
    {kErrorAlreadyExists, "the file already exists", nullptr, "a file of that name is in the way"},
    {kErrorFileNameTooLong, "the name is too long", nullptr, "the path is too long"},
};

const ErrorWords* Find(std::uint32_t code) {
  for (const ErrorWords& row : kTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

std::string Unknown(std::uint32_t code) { return "system error " + std::to_string(code); }

}  // namespace

std::string SystemErrorText(std::uint32_t systemError) {
  const ErrorWords* row = Find(systemError);
  return row != nullptr ? row->sense : Unknown(systemError);
}

std::string FatalWriteCause(std::uint32_t systemError) {
  const ErrorWords* row = Find(systemError);
  return row != nullptr && row->writing != nullptr ? row->writing : "";
}

bool IsFatalWriteError(std::uint32_t systemError) { return !FatalWriteCause(systemError).empty(); }

std::string FolderErrorCause(std::uint32_t systemError) {
  const ErrorWords* row = Find(systemError);
  return row != nullptr ? row->makingFolder : Unknown(systemError);
}
