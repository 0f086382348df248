#include "platform/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"

namespace vmap {
namespace fs = std::filesystem;

struct OutputLock::Held {
  fs::path path;
  int file = -1;
};

OutputLock::OutputLock() = default;

OutputLock::~OutputLock() { Release(); }

namespace {

// The process id the file holds, 0 when it holds none.
long ReadProcess(int file) {
  char text[32] = {};
  const ssize_t got = ::pread(file, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long process = std::strtol(text, &end, 10);
  return process > 0 && end != text && (*end == '\n' || *end == '\0') ? process : 0;
}

}  // namespace

OutputLock::Outcome OutputLock::Take(const fs::path& path, std::string& error) {
  m_otherProcess = 0;
  for (;;) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
      const int cause = errno;
      error = "cannot open the lock file " + PrintableName(path.string()) + ": " + std::strerror(cause);
      if (cause == EACCES || cause == EPERM) {
        error += "; another user's build left it: when no build of it runs, it can be deleted";
      }
      return Outcome::kFailed;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
      const int cause = errno;
      m_otherProcess = ReadProcess(file);
      ::close(file);
      if (cause == EWOULDBLOCK) return Outcome::kHeld;
      error = "cannot lock " + path.string() + ": " + std::strerror(cause);
      return Outcome::kFailed;
    }
    // The build before may have removed the file between our open and our
    // lock: the lock counts only on the file that is still there.
    struct stat held {};
    struct stat named {};
    if (::fstat(file, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      m_otherProcess = ReadProcess(file);
      const std::string process = std::to_string(::getpid()) + "\n";
      // Without the number the lock still holds; only the messages lose it.
      const bool named = ::ftruncate(file, 0) == 0 && ::pwrite(file, process.data(), process.size(), 0) > 0;
      static_cast<void>(named);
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
