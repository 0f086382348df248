// vantorel-map.exe started as Explorer starts it when a folder is dropped on
// it: in a console of its own. After the bare build it must say so and wait
// for a key, and exit once one is pressed.
//   own_console_check TOOL LEVEL_FOLDER WORK
// The level folder is copied into WORK, where the build goes. Under Wine a
// new console needs a display (cmake/windows-map/wine64-run -d).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr wchar_t kPrompt[] = L"Press a key to close this window.";
// Failure guards only: a build of the test capture takes seconds.
constexpr DWORD kPromptTimeoutMs = 180000;
constexpr DWORD kExitTimeoutMs = 30000;

int Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  return 1;
}

// The text of the console this process is attached to.
std::wstring ConsoleText() {
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return L"";
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::wstring text;
  if (GetConsoleScreenBufferInfo(output, &info)) {
    text.resize(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y);
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    text.resize(read);
  }
  CloseHandle(output);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return Fail("usage: own_console_check TOOL LEVEL_FOLDER WORK");
  const fs::path work = argv[3];
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path level = work / fs::path(argv[2]).filename();
  fs::copy(argv[2], level, fs::copy_options::recursive);

  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\" --no-open \"" + level.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tool{};
  FreeConsole();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                      &tool)) {
    return Fail("cannot start the tool");
  }
  // Until the tool's console shows the prompt; the tool must not end first.
  const ULONGLONG deadline = GetTickCount64() + kPromptTimeoutMs;
  bool prompted = false;
  while (!prompted) {
    if (WaitForSingleObject(tool.hProcess, 100) == WAIT_OBJECT_0) {
      return Fail("the tool exited without waiting for a key in its own console");
    }
    if (GetTickCount64() > deadline) {
      TerminateProcess(tool.hProcess, 1);
      return Fail("no prompt in the tool's console");
    }
    if (AttachConsole(tool.dwProcessId)) {
      prompted = ConsoleText().find(kPrompt) != std::wstring::npos;
      if (!prompted) FreeConsole();
    }
  }
  const fs::path index = work / (level.filename().wstring() + L"-map") / L"index.html";
  if (!fs::is_regular_file(index)) {
    TerminateProcess(tool.hProcess, 1);
    return Fail("the prompt came before the web map was built");
  }
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
  key.Event.KeyEvent.uChar.UnicodeChar = L' ';
  DWORD written = 0;
  if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, &key, 1, &written) || written != 1) {
    TerminateProcess(tool.hProcess, 1);
    return Fail("cannot press a key in the tool's console");
  }
  if (WaitForSingleObject(tool.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(tool.hProcess, 1);
    return Fail("the tool did not exit after the key");
  }
  DWORD code = 1;
  GetExitCodeProcess(tool.hProcess, &code);
  if (code != 0) return Fail("the tool's bare build did not exit with 0");
  FreeConsole();
  fs::remove_all(work);
  std::printf("the tool built, waited in its own console and exited after a key\n");
  return 0;
}
