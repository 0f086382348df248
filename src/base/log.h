#pragma once
// The coloured console log: one line per message, three levels.
#include <cstdint>
#include <cstdio>

#define VANTOREL_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))

void LogError(const char* format, ...) VANTOREL_PRINTF_FORMAT;
void LogWarning(const char* format, ...) VANTOREL_PRINTF_FORMAT;
void LogInfo(const char* format, ...) VANTOREL_PRINTF_FORMAT;

// Console character attributes of the three levels.
enum LogColour : std::uint16_t {
  kLogColourError = 12,
  kLogColourWarning = 14,
  kLogColourInfo = 15,
};

// Where the log goes: the stream the text is written to, and how the colour
// is set. OpenConsole fills it in the game; tests point it elsewhere.
struct LogSink {
  std::FILE* stream = nullptr;  // null: standard output
  void (*setColour)(std::uint16_t attribute) = nullptr;
};
extern LogSink g_logSink;

// Opens the process's console and points the log at it (Windows only).
void OpenConsole();
