#pragma once
// The one table of words for the Windows errors the library tells apart:
// the error's own sense, what it means for a file being written (only the
// failures no later cell can escape: a full disk, a folder that is gone,
// access denied), and what it means for a folder being made.
#include <cstdint>
#include <string>

// Windows error codes the platform-free code tells apart.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorHandleDiskFull = 39;
constexpr std::uint32_t kErrorInvalidName = 0x7B;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorFileNameTooLong = 0xCE;

// The error's own sense ("the path was not found"): the words of the
// native platform's errorText; "system error <n>" for an error not in the
// table.
std::string SystemErrorText(std::uint32_t systemError);

// "the disk is full", "the folder is gone", "access is denied"; empty for
// any other error (a write that fails so is one missing tile).
std::string FatalWriteCause(std::uint32_t systemError);
bool IsFatalWriteError(std::uint32_t systemError);

// Why a folder could not be made ("part of the path does not exist", "the
// path is too long", ...); "system error <n>" for an error not in the table.
std::string FolderErrorCause(std::uint32_t systemError);
