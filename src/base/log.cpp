#include "base/log.h"

#include <cstdarg>

LogSink g_logSink;

namespace {

// Colour, text and line end are three separate writes, as the console takes
// them; a message from another thread may land in between.
void WriteLine(std::uint16_t attribute, const char* format, std::va_list values) {
  if (g_logSink.setColour != nullptr) g_logSink.setColour(attribute);
  std::FILE* stream = g_logSink.stream != nullptr ? g_logSink.stream : stdout;
  std::vfprintf(stream, format, values);
  std::fputs("\n", stream);
  std::fflush(stream);
}

}  // namespace

void LogError(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  WriteLine(kLogColourError, format, values);
  va_end(values);
}

void LogWarning(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  WriteLine(kLogColourWarning, format, values);
  va_end(values);
}

void LogInfo(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  WriteLine(kLogColourInfo, format, values);
  va_end(values);
}
