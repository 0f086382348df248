#include <windows.h>

#include <cstdio>

#include "base/log.h"

namespace {

HANDLE g_consoleOutput = nullptr;

void SetConsoleColour(std::uint16_t attribute) { SetConsoleTextAttribute(g_consoleOutput, attribute); }

// True when standard output already goes somewhere useful: a file, a pipe or
// a console the process was started with.
bool StandardOutputUsable() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(output);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

}  // namespace

void OpenConsole() {
  // A process started with its output already redirected (a harness, a pipe)
  // would lose it if we reopened stdout on a new console: keep it then.
  if (!StandardOutputUsable()) {
    AllocConsole();
    std::FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONIN$", "r", stdin);
  }
  g_consoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  g_logSink.stream = stdout;
  g_logSink.setColour = &SetConsoleColour;
}
