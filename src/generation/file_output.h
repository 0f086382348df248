#pragma once
// Whole small files read back (run.txt, info.txt); they are written through
// capture_files/durable_file.
#include <string>

#include "capture_files/capture_files.h"

// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text);
