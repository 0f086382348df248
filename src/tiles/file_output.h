#pragma once
// Whole small files, written so that a reader never sees half of one: the
// text goes to a temporary file beside the target, which then replaces it.
#include <cstdint>
#include <string>

#include "capture/capture_files.h"

// 0, or the system error of the step that failed. A short write with no
// error from the system is taken as a full disk, its usual cause.
std::uint32_t WriteFileAtomically(const std::string& path, const std::string& text);
// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text);
