#pragma once
// Which failures to write a file no later cell can escape: a full disk, a
// folder that is gone, access denied. Those stop the run at once; any other
// failure is one missing tile and the run goes on.
#include <cstdint>
#include <string>

// The system error inside a result code of the form 0x8007xxxx (an HRESULT
// made from a system error); other result codes give 0.
std::uint32_t SystemErrorOf(std::uint32_t result);

bool IsFatalWriteError(std::uint32_t systemError);

// "the disk is full", "the folder is gone", "access is denied"; empty for
// any other error.
std::string FatalWriteCause(std::uint32_t systemError);

// Why a folder could not be made, in words ("part of the path does not
// exist", "the path is too long", ...); the error's number when there are no
// words for it.
std::string FolderErrorCause(std::uint32_t systemError);
