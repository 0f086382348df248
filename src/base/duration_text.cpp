/*
 * Rounds the seconds up to a whole count and prints it in its two largest units, or as seconds
 * alone under a minute.
 */
#include "base/duration_text.h"

#include <cmath>
#include <cstdio>

void FormatDuration(double seconds, char* text, std::size_t size, const char* join) {
  // Negative or NaN input gives 0, and the cap keeps the cast within a 32-bit long; 3725.2 s
  // rounds to 3726, shown as 1 h 02 min.
  const double clamped = seconds > 0.0 ? (seconds < 3.6e8 ? seconds : 3.6e8) : 0.0;
  const long total = static_cast<long>(std::ceil(clamped));
  const long hours = total / 3600;
  const long minutes = total / 60 % 60;
  const long rest = total % 60;
  if (hours > 0) {
    std::snprintf(text, size, "%ld%sh %02ld%smin", hours, join, minutes, join);
  } else if (minutes > 0) {
    std::snprintf(text, size, "%ld%smin %02ld%ss", minutes, join, rest, join);
  } else {
    std::snprintf(text, size, "%ld%ss", rest, join);
  }
}
