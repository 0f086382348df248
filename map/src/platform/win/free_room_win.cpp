/*
 * Reads the available physical memory and the disk bytes this user may still write under a folder.
 * Either failure returns false with a one-line cause in `error`.
 */
#include <windows.h>

#include "platform/file_system.h"
#include "platform/free_room.h"
#include "platform/win/windows_text.h"

namespace vmap {

bool ReadMachineFreeRoom(const std::filesystem::path& folder, FreeRoom& room, std::string& error) {
  MEMORYSTATUSEX memory{};
  // The call fails unless the structure's size is set first.
  memory.dwLength = sizeof memory;
  if (!GlobalMemoryStatusEx(&memory)) {
    error = "cannot read the free memory: " + WindowsErrorText(GetLastError());
    return false;
  }
  room.memoryBytes = static_cast<long long>(memory.ullAvailPhys);
  // What this user may still write there (quotas count), as statvfs's
  // f_bavail does on Linux.
  ULARGE_INTEGER freeToCaller{};
  std::wstring where = ApiPath(folder);
  // The folder gets a closing backslash, which the call needs when the folder is a share's root.
  if (where.back() != L'\\') where += L'\\';
  if (!GetDiskFreeSpaceExW(where.c_str(), &freeToCaller, nullptr, nullptr)) {
    error = "cannot read the free disk of " + PathText(folder) + ": " + WindowsErrorText(GetLastError());
    return false;
  }
  room.diskBytes = static_cast<long long>(freeToCaller.QuadPart);
  return true;
}

}  // namespace vmap
