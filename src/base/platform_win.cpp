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

std::uint32_t ReplaceFile(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  return GetLastError();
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
  g_platform.replaceFile = &ReplaceFile;
  g_platform.removeFile = &RemoveFile;
  g_platform.listFolder = &ListFolder;
  g_platform.freeDiskBytes = &FreeDiskBytes;
}
