#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/desktop.h"

namespace vmap {

bool WindowsNames() { return true; }

bool OpenInBrowser(const std::filesystem::path& page) {
  // Values above 32 are success.
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void WaitForKeyIfOwnConsole() {
  DWORD processes[2];
  const DWORD count = GetConsoleProcessList(processes, 2);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!WaitsForKey(count, input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode))) return;
  // Keys pressed during the build are dropped before the prompt, not after
  // it, where they could drop the key that answers it.
  FlushConsoleInputBuffer(input);
  std::fprintf(stderr, "Press a key to close this window.\n");
  std::fflush(stderr);
  // One key pressed, not released nor the mouse: the release of the key
  // that started the program from a shortcut would otherwise end the wait.
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace vmap
