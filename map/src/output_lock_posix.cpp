/*
 * Takes OutputLock's lock with an exclusive, non-blocking flock on a lock file. Held keeps the
 * path and the descriptor until Release unlinks the file and closes it. The destructor calls
 * Release, so a lock that was taken goes away with the object.
 */
#include "output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vmap {
namespace fs = std::filesystem;

// Present only while the lock is held; a null m_held means the lock was not taken.
struct OutputLock::Held {
  fs::path path;
  int file = -1;
};

OutputLock::OutputLock() = default;

OutputLock::~OutputLock() { Release(); }

OutputLock::Outcome OutputLock::Take(const fs::path& path, std::string& error) {
  for (;;) {
    // O_CLOEXEC keeps child processes from inheriting the descriptor, and with it the lock.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
      error = "cannot make the lock file " + path.string() + ": " + std::strerror(errno);
      return Outcome::kFailed;
    }
    // With LOCK_NB, a lock that another process holds fails at once with EWOULDBLOCK instead of
    // waiting.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int cause = errno;
      ::close(file);
      if (cause == EWOULDBLOCK) return Outcome::kHeld;
      error = "cannot lock " + path.string() + ": " + std::strerror(cause);
      return Outcome::kFailed;
    }
    // The build before may have removed the file between our open and our
    // lock: the lock counts only on the file that is still there.
    struct stat held {};
    struct stat named {};
    // The lock counts only if the same device and inode are still at `path`. Otherwise the
    // descriptor is closed and the loop opens again.
    if (::fstat(file, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      m_held = std::make_unique<Held>(Held{path, file});
      return Outcome::kTaken;
    }
    ::close(file);
  }
}

void OutputLock::Release() {
  if (!m_held) return;
  ::unlink(m_held->path.c_str());
  ::close(m_held->file);
  m_held.reset();
}

}  // namespace vmap
