#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win/windows_text.h"
#include "support/test_capture.h"

namespace maptest {
namespace fs = std::filesystem;

// The tests write arguments as a POSIX shell reads them; Windows programs
// split their command line at spaces outside double quotes, so each
// single-quoted part becomes a double-quoted one.
namespace {

std::string WindowsCommandLine(const std::string& arguments) {
  std::string line;
  bool quoted = false;
  for (const char c : arguments) {
    if (c == '\'') {
      quoted = !quoted;
      line += '"';
    } else if (c == '"' && quoted) {
      line += "\\\"";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

// The tool started as a console program would start it, its output thrown
// away and its error output kept in `scratch`/stderr.txt.
ToolRun RunTool(const std::string& arguments, const fs::path& scratch) {
  const fs::path errFile = scratch / "stderr.txt";
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = nothing;
  startup.hStdError = err;
  std::wstring line = L"\"" + vmap::WideFromUtf8(VANTOREL_MAP_BINARY) + L"\" " +
                      vmap::WideFromUtf8(WindowsCommandLine(ToolArguments(arguments)));
  PROCESS_INFORMATION process{};
  ToolRun run;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << VANTOREL_MAP_BINARY << ": " << vmap::WindowsErrorText(GetLastError());
  }
  CloseHandle(err);
  CloseHandle(nothing);
  run.err = ReadText(errFile);
  return run;
}

int TestProcessId() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace maptest
