#include <windows.h>

#include "platform/file_system.h"
#include "platform/output_lock.h"
#include "platform/win/windows_text.h"

namespace vmap {
namespace fs = std::filesystem;

struct OutputLock::Held {
  HANDLE file = INVALID_HANDLE_VALUE;
};

OutputLock::OutputLock() = default;

OutputLock::~OutputLock() { Release(); }

// The file is deleted when its last handle closes, so a build that is
// killed leaves no lock behind; every opener shares deletion, or a second
// build could not open it to find it held.
OutputLock::Outcome OutputLock::Take(const fs::path& path, std::string& error) {
  const HANDLE file = CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot make the lock file " + PathText(path) + ": " + WindowsErrorText(GetLastError());
    return Outcome::kFailed;
  }
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD cause = GetLastError();
    CloseHandle(file);
    if (cause == ERROR_LOCK_VIOLATION || cause == ERROR_IO_PENDING) return Outcome::kHeld;
    error = "cannot lock " + PathText(path) + ": " + WindowsErrorText(cause);
    return Outcome::kFailed;
  }
  m_held = std::make_unique<Held>(Held{file});
  return Outcome::kTaken;
}

void OutputLock::Release() {
  if (!m_held) return;
  CloseHandle(m_held->file);
  m_held.reset();
}

}  // namespace vmap
