#pragma once
// run.txt beside a level's info.txt (its reader and writer are shared with
// the map tool), and the id that ties the levels of one request together.
#include <cstdint>

#include "capture_files/capture_files.h"

// A fresh id for a request: the clock's nanoseconds mixed with a counter.
std::uint64_t NewRequestId();
