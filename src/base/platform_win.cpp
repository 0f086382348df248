#include "base/platform_win.h"

#include <objbase.h>
#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"

namespace {

bool KeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::int32_t InitializeCom() { return CoInitializeEx(nullptr, 0); }

std::uint32_t CreateFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return 0;
  return GetLastError();
}

bool ProtectMemory(game::Address address, std::uint32_t size, std::uint32_t protection, std::uint32_t* previous) {
  DWORD old = 0;
  const BOOL changed = VirtualProtect(game::ToPointer(address), size, protection, &old);
  if (previous != nullptr) *previous = old;
  return changed != FALSE;
}

std::uint32_t LastError() { return GetLastError(); }

std::FILE* OpenFile(const char* path, const char* mode) { return _fsopen(path, mode, _SH_DENYNO); }

bool MainImage(game::Address* begin, game::Address* end) {
  const auto* image = reinterpret_cast<const std::uint8_t*>(GetModuleHandleW(nullptr));
  if (image == nullptr) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  *begin = game::ToAddress(image);
  *end = *begin + headers->OptionalHeader.SizeOfImage;
  return true;
}

bool QueryAccess(game::Address address, MemoryAccess* access) {
  MEMORY_BASIC_INFORMATION information;
  if (VirtualQuery(game::ToPointer(address), &information, sizeof information) == 0) return false;
  if (information.State != MEM_COMMIT) return false;
  const DWORD protection = information.Protect;
  const bool guarded = (protection & (PAGE_GUARD | PAGE_NOACCESS)) != 0;
  access->readable = !guarded && (protection & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                                PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
  access->executable =
      !guarded &&
      (protection & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
  return true;
}

// A named object per process: a second copy under any file name finds it.
// Its handle stays open for as long as the process runs.
bool ClaimInstance() {
  char name[64];
  std::snprintf(name, sizeof name, "Local\\Vantorel-%lu", GetCurrentProcessId());
  const HANDLE claim = CreateMutexA(nullptr, FALSE, name);
  if (claim == nullptr) {
    LogWarning("Could not claim the one instance (error 0x%X): going on", static_cast<unsigned>(GetLastError()));
    return true;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return false;
  }
  return true;
}

// Another program reading the file being replaced (the map tool, a viewer,
// a virus scanner) holds it without delete sharing, and the replace is
// refused until it lets go. Nothing signals that, so the replace is tried
// again a bounded number of times.
constexpr int kReplaceAttempts = 50;
constexpr std::uint32_t kReplaceRetryMilliseconds = 20;

std::uint32_t ReplaceFile(const char* from, const char* to) {
  std::uint32_t error = 0;
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (attempt > 0) g_platform.sleepMilliseconds(kReplaceRetryMilliseconds);
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
  }
  return error;
}

std::uint32_t RemoveFile(const char* path) {
  if (DeleteFileA(path)) return 0;
  return GetLastError();
}

bool ListFolder(const char* path, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(path) + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

std::uint64_t FreeDiskBytes(const char* path) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(path, &available, nullptr, nullptr)) return ~std::uint64_t{0};
  return available.QuadPart;
}

bool GameHasFocus() {
  const HWND front = GetForegroundWindow();
  if (front == nullptr) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  return process == GetCurrentProcessId();
}

// An auto-reset event: one raise wakes one wait, or the next one.
void* CreateSignal() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

void RaiseSignal(void* signal) {
  if (signal != nullptr) SetEvent(signal);
}

bool WaitSignal(void* signal, std::uint32_t timeoutMilliseconds) {
  // Without an event (it could not be made) the waiter falls back to
  // checking at the end of each timeout.
  if (signal == nullptr) {
    Sleep(timeoutMilliseconds);
    return false;
  }
  return WaitForSingleObject(signal, timeoutMilliseconds) == WAIT_OBJECT_0;
}

void CloseSignal(void* signal) {
  if (signal != nullptr) CloseHandle(signal);
}

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.body(start.argument);
  return 0;
}

void* StartThread(void (*body)(void*), void* argument) {
  ThreadStart* start = new ThreadStart{body, argument};
  HANDLE thread = CreateThread(nullptr, 0, &RunThread, start, 0, nullptr);
  if (thread == nullptr) {
    LogError("Could not start a thread. GetLastError 0x%X", static_cast<unsigned>(GetLastError()));
    delete start;
  }
  return thread;
}

void JoinThread(void* thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace

void UseWindowsPlatform() {
  g_platform.keyDown = &KeyDown;
  g_platform.sleepMilliseconds = &SleepMilliseconds;
  g_platform.openConsole = &OpenConsole;
  g_platform.initializeCom = &InitializeCom;
  g_platform.createDirectory = &CreateFolder;
  g_platform.protectMemory = &ProtectMemory;
  g_platform.lastError = &LastError;
  g_platform.openFile = &OpenFile;
  g_platform.mainImage = &MainImage;
  g_platform.queryAccess = &QueryAccess;
  g_platform.claimInstance = &ClaimInstance;
  g_platform.replaceFile = &ReplaceFile;
  g_platform.removeFile = &RemoveFile;
  g_platform.listFolder = &ListFolder;
  g_platform.freeDiskBytes = &FreeDiskBytes;
  g_platform.gameHasFocus = &GameHasFocus;
  g_platform.createSignal = &CreateSignal;
  g_platform.raiseSignal = &RaiseSignal;
  g_platform.waitSignal = &WaitSignal;
  g_platform.closeSignal = &CloseSignal;
  g_platform.startThread = &StartThread;
  g_platform.joinThread = &JoinThread;
}
