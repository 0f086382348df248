// vantorel-map.exe started as Explorer starts it when a folder is dropped on
// it: in a console of its own. After the bare build it must say so and wait
// for a key, and exit once one is pressed. Double-clicked (no folder), it
// must say what to drop on it and wait for a key too.
//   own_console_check TOOL LEVEL_FOLDER WORK
// The level folder is copied into WORK, where the build goes. Under Wine a
// new console needs a display (cmake/windows-map/wine64-run -d).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// Starts `line` in a console of its own, waits for the prompt there (the
// tool must not end first), asks `beforeKey` what is wrong by then (empty:
// nothing), presses a key and waits for the exit. Empty or what failed.
std::string RunTillPrompt(std::wstring line, const std::function<std::string()>& beforeKey, DWORD& code) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tool{};
  FreeConsole();
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                      &tool)) {
    return "cannot start the tool";
  }
  const auto stop = [&](const std::string& why) {
    TerminateProcess(tool.hProcess, 1);
    FreeConsole();
    return why;
  };
  const ULONGLONG deadline = GetTickCount64() + kPromptTimeoutMs;
  // Attached before the tool has read how it was started, this process
  // would count on its console: the tool titles its window once it has.
  while (FindWindowW(nullptr, L"vantorel-map") == nullptr) {
    if (WaitForSingleObject(tool.hProcess, 100) == WAIT_OBJECT_0) return "the tool exited without titling its window";
    if (GetTickCount64() > deadline) return stop("the tool's window was never titled vantorel-map");
  }
  bool prompted = false;
  while (!prompted) {
    if (WaitForSingleObject(tool.hProcess, 100) == WAIT_OBJECT_0) {
      return "the tool exited without waiting for a key in its own console";
    }
    if (GetTickCount64() > deadline) return stop("no prompt in the tool's console");
    if (AttachConsole(tool.dwProcessId)) {
      prompted = ConsoleText().find(kPrompt) != std::wstring::npos;
      if (!prompted) FreeConsole();
    }
  }
  if (const std::string wrong = beforeKey(); !wrong.empty()) return stop(wrong);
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
    return stop("cannot press a key in the tool's console");
  }
  CloseHandle(input);
  if (WaitForSingleObject(tool.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0) {
    return stop("the tool did not exit after the key");
  }
  GetExitCodeProcess(tool.hProcess, &code);
  FreeConsole();
  return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return Fail("usage: own_console_check TOOL LEVEL_FOLDER WORK");
  const fs::path work = argv[3];
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path level = work / fs::path(argv[2]).filename();
  fs::copy(argv[2], level, fs::copy_options::recursive);

  const fs::path index = work / (level.filename().wstring() + L"-map") / L"index.html";
  DWORD code = 1;
  std::string failure = RunTillPrompt(
      L"\"" + std::wstring(argv[1]) + L"\" --no-open \"" + level.wstring() + L"\"",
      [&] { return fs::is_regular_file(index) ? "" : "the prompt came before the web map was built"; }, code);
  if (!failure.empty()) return Fail(failure.c_str());
  if (code != 0) return Fail("the tool's bare build did not exit with 0");

  // Double-clicked: no folder at all.
  failure = RunTillPrompt(
      L"\"" + std::wstring(argv[1]) + L"\"",
      [] {
        const std::wstring text = ConsoleText();
        if (text.find(L"Drop a level folder") != std::wstring::npos) return std::string();
        std::string shown(text.size() * 3, '\0');
        shown.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                                                  static_cast<int>(text.size()), shown.data(),
                                                                  static_cast<int>(shown.size()), nullptr, nullptr)));
        return "the tool opened with no folder did not say what to drop on it; its console shows: " + shown;
      },
      code);
  if (!failure.empty()) return Fail(failure.c_str());
  if (code != 2) return Fail("the tool opened with no folder did not exit with 2");
  fs::remove_all(work);
  std::printf(
      "the tool built, waited in its own console and exited after a key; opened alone, it said what to "
      "drop and waited too\n");
  return 0;
}
