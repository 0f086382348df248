// vantorel-load against the simulated game, each in a process of its own as
// a user runs them: found by name or by id, started before the game with
// --wait, a second load refused, and a line for each way it fails. What the
// loader says is checked, and what the game holds is looked at independently
// (its module list).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), size);
  result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

// The folder this test program was built into: the game, the loader and the
// library are built there too.
std::wstring BuildFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

HANDLE NullDevice() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                     0, nullptr);
}

// The simulated game running on its own until the test ends it. Its output
// (and the library's, once loaded) goes nowhere.
class RunningGame {
 public:
  explicit RunningGame(const std::wstring& folder) {
    std::wstring command = L"\"" + BuildFolder() + L"vantorel_sim.exe\" --seconds 600";
    const HANDLE null = NullDevice();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
      CloseHandle(process.hThread);
      m_process = process.hProcess;
      m_id = process.dwProcessId;
    }
    CloseHandle(null);
  }
  ~RunningGame() {
    if (m_process == nullptr) return;
    TerminateProcess(m_process, 0);
    WaitForSingleObject(m_process, INFINITE);
    CloseHandle(m_process);
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  bool Started() const { return m_process != nullptr; }
  DWORD Id() const { return m_id; }
  bool Running() const { return m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }

  // The full paths of the modules loaded in the game.
  std::vector<std::wstring> Modules() const {
    std::vector<std::wstring> modules;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_id);
    if (snapshot == INVALID_HANDLE_VALUE) return modules;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
      modules.push_back(module.szExePath);
    }
    CloseHandle(snapshot);
    return modules;
  }

  bool HasModule(const std::wstring& path) const {
    for (const std::wstring& module : Modules()) {
      if (CompareStringOrdinal(module.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
  }

  bool HasModuleNamed(const std::wstring& name) const {
    for (const std::wstring& module : Modules()) {
      const std::wstring file = module.substr(module.find_last_of(L"\\/") + 1);
      if (CompareStringOrdinal(file.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
  }

 private:
  HANDLE m_process = nullptr;
  DWORD m_id = 0;
};

// vantorel-load started with its output (both streams) in a pipe read here.
class LoaderRun {
 public:
  LoaderRun(const std::wstring& loader, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&m_read, &write, &inherit, 0)) return;
    SetHandleInformation(m_read, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null = NullDevice();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = startup.hStdError = write;
    std::wstring command = L"\"" + loader + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      m_process = process.hProcess;
    }
    // Only the loader holds the writing end now: the pipe ends when it does.
    CloseHandle(write);
    CloseHandle(null);
  }
  ~LoaderRun() {
    if (m_process != nullptr) {
      TerminateProcess(m_process, 255);
      WaitForSingleObject(m_process, INFINITE);
      CloseHandle(m_process);
    }
    if (m_read != nullptr) CloseHandle(m_read);
  }
  LoaderRun(const LoaderRun&) = delete;
  LoaderRun& operator=(const LoaderRun&) = delete;

  // Reads until the output holds `text` (true) or the loader's output ends.
  bool ReadUntil(const std::string& text) {
    while (m_output.find(text) == std::string::npos) {
      if (!ReadMore()) return false;
    }
    return true;
  }

  // Reads to the end and returns the exit status (-1: it did not start).
  int Finish() {
    if (m_process == nullptr) return -1;
    while (ReadMore()) {
    }
    WaitForSingleObject(m_process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(m_process, &status);
    CloseHandle(m_process);
    m_process = nullptr;
    return static_cast<int>(status);
  }

  const std::string& Output() const { return m_output; }

 private:
  bool ReadMore() {
    char buffer[512];
    DWORD got = 0;
    if (m_read == nullptr || !ReadFile(m_read, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    m_output.append(buffer, got);
    return true;
  }

  HANDLE m_read = nullptr;
  HANDLE m_process = nullptr;
  std::string m_output;
};

struct Loaded {
  int status;
  std::string output;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_build = BuildFolder();
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    // The games run here: the library makes its folder where the game runs.
    m_games = std::wstring(current) + L"\\loader_test";
    CreateDirectoryW(m_games.c_str(), nullptr);
  }

  Loaded Load(const std::wstring& arguments, const std::wstring& loader = L"") {
    LoaderRun run(loader.empty() ? m_build + L"vantorel-load.exe" : loader, arguments);
    const int status = run.Finish();
    return {status, run.Output()};
  }

  std::wstring Library() const { return m_build + L"vantorel.dll"; }

  std::wstring m_build;
  std::wstring m_games;
};

// By name, with the library beside the loader (the package's layout: the
// stripped copies in release/); then again, the same file and a copy under
// another name, refused.
TEST_F(LoaderTest, LoadsByNameOnceAndRefusesASecondLoad) {
  RunningGame game(m_games);
  ASSERT_TRUE(game.Started());
  const std::wstring packaged = m_build + L"release\\vantorel.dll";
  Loaded first = Load(L"--process vantorel_sim.exe", m_build + L"release\\vantorel-load.exe");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("vantorel-load: loaded "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("into vantorel_sim.exe (process " + std::to_string(game.Id()) + ")"), std::string::npos)
      << first.output;
  EXPECT_TRUE(game.HasModule(packaged));

  // The same file, and a copy under another name: the library is there already.
  const std::wstring copy = m_games + L"\\vantorel-copy.dll";
  ASSERT_TRUE(CopyFileW(Library().c_str(), copy.c_str(), FALSE));
  for (const std::wstring& library : {packaged, copy}) {
    Loaded again = Load(L"--process VANTOREL_SIM --dll \"" + library + L"\"");
    EXPECT_EQ(again.status, 3) << again.output;
    EXPECT_NE(
        again.output.find("Vantorel is already loaded in vantorel_sim.exe (process " + std::to_string(game.Id()) + ")"),
        std::string::npos)
        << again.output;
  }
  EXPECT_FALSE(game.HasModule(copy));
  EXPECT_TRUE(game.Running());
}

// By id, from a folder whose name is not ASCII: the path reaches the game whole.
TEST_F(LoaderTest, LoadsByIdFromAFolderNamedInAnyLetters) {
  const std::wstring folder = m_games + L"\\" + Wide("Zoë Vantorel ünïcødé");
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring library = folder + L"\\vantorel.dll";
  ASSERT_TRUE(CopyFileW(Library().c_str(), library.c_str(), FALSE));
  RunningGame game(m_games);
  ASSERT_TRUE(game.Started());
  Loaded loaded = Load(L"--pid " + std::to_wstring(game.Id()) + L" --dll \"" + library + L"\"");
  EXPECT_EQ(loaded.status, 0) << loaded.output;
  EXPECT_NE(loaded.output.find("Zoë Vantorel ünïcødé"), std::string::npos) << loaded.output;
  EXPECT_TRUE(game.HasModule(library));
}

// Started before the game: it says it waits, and loads once the game runs.
TEST_F(LoaderTest, WaitsForTheGameToStart) {
  LoaderRun run(m_build + L"vantorel-load.exe", L"--wait --process vantorel_sim.exe --dll \"" + Library() + L"\"");
  ASSERT_TRUE(run.ReadUntil("vantorel-load: waiting for vantorel_sim.exe to start")) << run.Output();
  RunningGame game(m_games);
  ASSERT_TRUE(game.Started());
  EXPECT_EQ(run.Finish(), 0) << run.Output();
  EXPECT_NE(run.Output().find("into vantorel_sim.exe (process " + std::to_string(game.Id()) + ")"), std::string::npos)
      << run.Output();
  EXPECT_TRUE(game.HasModule(Library()));
}

// Every way it fails with one game running: the line, the status, and the
// game left without the library.
TEST_F(LoaderTest, SaysWhyItDidNotLoad) {
  const std::wstring notALibrary = m_games + L"\\not-a-library.dll";
  const HANDLE file = CreateFileW(notALibrary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "not a library\n", 14, &written, nullptr);
  CloseHandle(file);
  // An id no process holds: a process that has ended.
  DWORD endedId = 0;
  {
    RunningGame ended(m_games);
    ASSERT_TRUE(ended.Started());
    endedId = ended.Id();
  }

  RunningGame game(m_games);
  ASSERT_TRUE(game.Started());
  struct Case {
    const char* what;
    std::wstring arguments;
    int status;
    std::string line;
  };
  const std::string missing = "Z:\\no-such-folder\\vantorel.dll";
  const Case cases[] = {
      {"no such program", L"--process no-such-game.exe", 1,
       "vantorel-load: no running program is named no-such-game.exe: start the game first, or start vantorel-load "
       "with --wait before it"},
      {"no such process id", L"--pid " + std::to_wstring(endedId), 1,
       "vantorel-load: no process has the id " + std::to_string(endedId)},
      {"no library at the path", L"--process vantorel_sim.exe --dll " + Wide(missing), 1,
       "vantorel-load: the library " + missing + " was not found: check the path given to --dll"},
      {"not a library", L"--pid " + std::to_wstring(game.Id()) + L" --dll \"" + notALibrary + L"\"", 1,
       "in vantorel_sim.exe (process " + std::to_string(game.Id()) + "): error 193, "},
      {"wrong arguments", L"--wait --pid " + std::to_wstring(game.Id()), 2,
       "vantorel-load: --wait waits for a program by name; not with --pid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded = Load(c.arguments);
    EXPECT_EQ(loaded.status, c.status) << loaded.output;
    EXPECT_NE(loaded.output.find(c.line), std::string::npos) << loaded.output;
  }
  EXPECT_FALSE(game.HasModuleNamed(L"vantorel.dll"));
  EXPECT_FALSE(game.HasModuleNamed(L"not-a-library.dll"));
  EXPECT_TRUE(game.Running());
}

// Two games of the same name: it lists both ids and loads into neither.
TEST_F(LoaderTest, AsksWhichOfSeveralGames) {
  RunningGame one(m_games);
  RunningGame two(m_games);
  ASSERT_TRUE(one.Started() && two.Started());
  Loaded loaded = Load(L"--process vantorel_sim.exe --dll \"" + Library() + L"\"");
  EXPECT_EQ(loaded.status, 1) << loaded.output;
  const std::string ids = std::to_string(one.Id()) + ", " + std::to_string(two.Id());
  const std::string idsOtherWay = std::to_string(two.Id()) + ", " + std::to_string(one.Id());
  const bool listed =
      loaded.output.find("2 programs named vantorel_sim.exe run (process ids " + ids + ")") != std::string::npos ||
      loaded.output.find("2 programs named vantorel_sim.exe run (process ids " + idsOtherWay + ")") !=
          std::string::npos;
  EXPECT_TRUE(listed) << loaded.output;
  EXPECT_NE(loaded.output.find("choose one with --pid ID"), std::string::npos) << loaded.output;
  EXPECT_FALSE(one.HasModule(Library()));
  EXPECT_FALSE(two.HasModule(Library()));
}

}  // namespace
