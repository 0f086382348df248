/*
 * Reads the machine's free memory from /proc/meminfo's MemAvailable line and the disk space left
 * under a folder from statvfs. Either failure returns false with a one-line cause in `error`.
 */
#include "platform/free_room.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace vmap {
namespace {

bool ReadMemAvailable(long long& bytes) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long value = 0;
  std::string unit;
  while (meminfo >> key >> value) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") {
      // The value is in kB, so 8000 becomes 8192000 bytes.
      bytes = value * 1024;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadMachineFreeRoom(const std::filesystem::path& folder, FreeRoom& room, std::string& error) {
  if (!ReadMemAvailable(room.memoryBytes)) {
    error = "cannot read MemAvailable from /proc/meminfo";
    return false;
  }
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) {
    error = "cannot read the free disk of " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  // This is blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes
  // give 4096000.
  room.diskBytes = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
  return true;
}

}  // namespace vmap
