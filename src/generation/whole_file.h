#pragma once
// Whole small files read back (run.txt, info.txt); they are written through
// capture_files/durable_file.
#include <string>

#include "base/result.h"

// The whole file into `text`; a failure when it cannot be opened or read.
Result ReadWholeFile(const std::string& path, std::string* text);
