#pragma once
// The lock file beside OUT, held while a build writes to it, so a second
// build to the same OUT fails at once instead of replacing the first. The
// system releases it when the process ends, however it ends.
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
  // holds it, kFailed with `error` in words when it cannot be made or taken.
  Outcome Take(const std::filesystem::path& path, std::string& error);
  // Removes the lock file and lets it go; nothing when not taken.
  void Release();

 private:
  struct Held;
  std::unique_ptr<Held> m_held;
};

}  // namespace vmap
