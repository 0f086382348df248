#pragma once
// Durations as the panel and the log show them.
#include <cstddef>

// "1 h 05 min", "3 min 07 s", "42 s"; seconds are rounded up. `join` goes
// between each number and its unit (the panel's no-break space, or a plain
// one for the log).
void FormatDuration(double seconds, char* text, std::size_t size, const char* join = " ");
