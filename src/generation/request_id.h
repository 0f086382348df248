#pragma once
// The id that ties the levels of one request together: each level's run.txt
// names it.
#include <cstdint>

// A fresh id for a request: the clock's nanoseconds mixed with a counter.
std::uint64_t NewRequestId();
