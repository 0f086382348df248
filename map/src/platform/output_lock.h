#pragma once
// The lock file beside OUT, held while a build writes to it, so a second
// build to the same OUT fails at once instead of replacing the first. The
// system releases it when the process ends, however it ends; the file names
// the process that holds it, so a file left by a killed build is told from
// a live one.
#include <filesystem>
#include <memory>
#include <string>

namespace vmap {

class OutputLock {
 public:
  enum class Outcome { kTaken, kHeld, kFailed };

  OutputLock();
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock at `path`, made if needed; kHeld when another process
  // holds it, kFailed with `error` in words when it cannot be made or taken
  // (a file this user may not open is named as one that can be deleted
  // when no build runs).
  Outcome Take(const std::filesystem::path& path, std::string& error);
  // The process the file named before Take: the holder when kHeld, the
  // build that left it when kTaken over an old file; 0 when none.
  long OtherProcess() const { return m_otherProcess; }
  // Removes the lock file and lets it go; nothing when not taken.
  void Release();

 private:
  struct Held;
  std::unique_ptr<Held> m_held;
  long m_otherProcess = 0;
};

}  // namespace vmap
