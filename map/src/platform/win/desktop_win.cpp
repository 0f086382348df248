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

// Decided once, at the first call (main's first step): how the program was
// started, which a process attaching to its console later does not change.
// A window made for it alone is titled with the program's name, which also
// tells whoever watches it that the decision is made.
bool ConsoleIsOwn() {
  static const bool own = [] {
    DWORD processes[2];
    const DWORD count = GetConsoleProcessList(processes, 2);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool alone =
        WaitsForKey(count, input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode));
    if (alone) SetConsoleTitleW(L"vantorel-map");
    return alone;
  }();
  return own;
}

void WaitForKeyIfOwnConsole() {
  if (!ConsoleIsOwn()) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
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
