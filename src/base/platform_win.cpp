#include "base/platform_win.h"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/instance_name.h"
#include "base/log.h"
#include "base/platform.h"

namespace {

bool KeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

void SleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::string ErrorText(std::uint32_t code);

Result InitializeCom() {
  const HRESULT result = CoInitializeEx(nullptr, 0);
  if (result == S_OK) return Result();
  const auto code = static_cast<std::uint32_t>(result);
  // S_FALSE is not an error, but it is not the fresh start the thread should
  // have either: start-up reports every result other than S_OK.
  return Result::Failure(CodeKind::kHresult, code, "initializing COM",
                         result == S_FALSE ? "COM was already initialised on this thread" : ErrorText(code));
}

Result CreateFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return Result();
  return SystemFailure(GetLastError(), "creating the folder", path);
}

Result ProtectMemory(game::Address address, std::uint32_t size, std::uint32_t protection, std::uint32_t* previous) {
  DWORD old = 0;
  const BOOL changed = VirtualProtect(game::ToPointer(address), size, protection, &old);
  if (!changed) return SystemFailure(GetLastError(), "changing the protection of game memory");
  if (previous != nullptr) *previous = old;
  return Result();
}

Result OpenFile(const char* path, const char* /*mode: "rb"*/, std::FILE** file) {
  *file = nullptr;
  // What the library only reads (run.txt, info.txt, tile headers) never
  // stands in the way of the user moving or deleting a capture meanwhile.
  const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemFailure(GetLastError(), "opening", path);
  // The C runtime's steps below set errno, not the system's last error.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(handle);
    return Result::Failure("opening \"" + std::string(path) + "\"", "the C runtime has no descriptor for it");
  }
  *file = _fdopen(descriptor, "rb");
  if (*file != nullptr) return Result();
  _close(descriptor);
  return Result::Failure("opening \"" + std::string(path) + "\"", "the C runtime has no stream for it");
}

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
  char name[kInstanceNameSize];
  InstanceObjectName(GetCurrentProcessId(), name);
  const HANDLE claim = CreateMutexA(nullptr, FALSE, name);
  if (claim == nullptr) {
    const Result failed = SystemFailure(GetLastError(), "claiming the one instance");
    LogWarning("Could not claim the one instance: going on. %s", failed.Text().c_str());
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

Result ReplaceFile(const char* from, const char* to) {
  DWORD error = 0;
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (attempt > 0) g_platform.sleepMilliseconds(kReplaceRetryMilliseconds);
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return Result();
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
  }
  return SystemFailure(error, "renaming into", to);
}

Result CreateFileToWrite(const char* path, void** file) {
  // Readers may look meanwhile; nobody else writes or deletes it.
  const HANDLE handle = CreateFileA(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *file = nullptr;
    return SystemFailure(error, "creating", path);
  }
  *file = handle;
  return Result();
}

Result WriteToFile(void* file, const char* path, const void* bytes, std::size_t size) {
  // A short write is followed by another for the rest: that one fails with
  // the real cause (a full disk, usually). One that writes nothing without
  // an error is a full disk all the same.
  const auto* next = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file), next, chunk, &written, nullptr)) {
      return SystemFailure(GetLastError(), "writing", path);
    }
    if (written == 0) return SystemFailure(ERROR_DISK_FULL, "writing", path);
    next += written;
    size -= written;
  }
  return Result();
}

Result FlushFileToDisk(void* file, const char* path) {
  if (FlushFileBuffers(static_cast<HANDLE>(file))) return Result();
  return SystemFailure(GetLastError(), "flushing", path);
}

Result CloseFile(void* file, const char* path) {
  if (CloseHandle(static_cast<HANDLE>(file))) return Result();
  return SystemFailure(GetLastError(), "closing", path);
}

// The system's own words for the code, without the closing full stop.
std::string ErrorText(std::uint32_t code) {
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
  if (length == 0) {
    length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                            sizeof text, nullptr);
  }
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(code);
  return std::string(text, length);
}

Result RemoveFile(const char* path) {
  if (DeleteFileA(path)) return Result();
  return SystemFailure(GetLastError(), "removing", path);
}

Result ListFolderTimes(const char* path, std::vector<FolderEntry>* entries) {
  entries->clear();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(path) + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return SystemFailure(GetLastError(), "listing the folder", path);
  do {
    const std::string name = found.cFileName;
    const std::uint64_t modified =
        (std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    if (name != "." && name != "..") entries->push_back({name, modified});
  } while (FindNextFileA(search, &found));
  const DWORD stopped = GetLastError();
  FindClose(search);
  if (stopped == ERROR_NO_MORE_FILES) return Result();
  entries->clear();
  return SystemFailure(stopped, "listing the folder", path);
}

// The listing gives the times with the names at no cost.
Result ListFolder(const char* path, std::vector<std::string>* names) {
  names->clear();
  std::vector<FolderEntry> entries;
  const Result listed = ListFolderTimes(path, &entries);
  for (FolderEntry& entry : entries) names->push_back(std::move(entry.name));
  return listed;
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
    const Result failed = SystemFailure(GetLastError(), "starting a thread");
    LogError("Could not start a thread. %s", failed.Text().c_str());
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
  g_platform = Platform{
      .keyDown = &KeyDown,
      .sleepMilliseconds = &SleepMilliseconds,
      .openConsole = &OpenConsole,
      .initializeCom = &InitializeCom,
      .createDirectory = &CreateFolder,
      .protectMemory = &ProtectMemory,
      .openFile = &OpenFile,
      .mainImage = &MainImage,
      .queryAccess = &QueryAccess,
      .claimInstance = &ClaimInstance,
      .replaceFile = &ReplaceFile,
      .createFileToWrite = &CreateFileToWrite,
      .writeToFile = &WriteToFile,
      .flushFileToDisk = &FlushFileToDisk,
      .closeFile = &CloseFile,
      .errorText = &ErrorText,
      .removeFile = &RemoveFile,
      .listFolder = &ListFolder,
      .listFolderTimes = &ListFolderTimes,
      .freeDiskBytes = &FreeDiskBytes,
      .gameHasFocus = &GameHasFocus,
      .createSignal = &CreateSignal,
      .raiseSignal = &RaiseSignal,
      .waitSignal = &WaitSignal,
      .closeSignal = &CloseSignal,
      .startThread = &StartThread,
      .joinThread = &JoinThread,
  };
}
