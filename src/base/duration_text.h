#pragma once
// Durations as the panel and the log show them.
#include <cstddef>

// "1 h 05 min", "3 min 07 s", "42 s"; seconds are rounded up.
void FormatDuration(double seconds, char* text, std::size_t size);
