#include "build/output_folder.h"

#include <cstdint>
#include <vector>

#include "base/step_result.h"
#include "build/build_estimate.h"
#include "build/build_messages.h"
#include "capture/map_folder.h"
#include "capture/own_build.h"
#include "platform/file_system.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// The temporary folders beside OUT are this and six characters that make
// it unique.
constexpr std::size_t kUniqueCharacters = 6;
std::string TemporaryPrefix(const fs::path& target, const char* kind) {
  return SiblingName(target.filename().string(), std::string(".") + kind + "-", kUniqueCharacters);
}

// The folders a build reads: the input and every map folder under it.
std::vector<fs::path> CaptureFolders(const fs::path& input) {
  std::vector<fs::path> folders = {input};
  for (const fs::path& folder : FindMapFolders(input).folders) folders.push_back(folder);
  return folders;
}

// Whether `inner` is `outer` or lies inside it, through links.
bool Within(const fs::path& outer, const fs::path& inner) {
  std::error_code code;
  const fs::path a = fs::weakly_canonical(fs::absolute(outer), code);
  if (code) return false;
  const fs::path b = fs::weakly_canonical(fs::absolute(inner), code);
  if (code) return false;
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && !ai->empty(); ++ai, ++bi) {
    if (bi == b.end() || *ai != *bi) return false;
  }
  return true;
}

// Bytes of the regular files under `root`.
std::uintmax_t BytesUnder(const fs::path& root) {
  std::uintmax_t bytes = 0;
  std::error_code code;
  fs::recursive_directory_iterator entries(root, code);
  for (; !code && entries != fs::recursive_directory_iterator(); entries.increment(code)) {
    std::error_code sizeError;
    if (entries->is_regular_file(sizeError)) bytes += entries->file_size(sizeError);
  }
  return bytes;
}

}  // namespace

fs::path MakeTemporaryBeside(const fs::path& target, const char* kind) {
  fs::path made;
  const StepResult result = MakeUniqueFolder(target.parent_path(), TemporaryPrefix(target, kind), made);
  if (!result.Ok()) throw BuildError("cannot make a folder beside " + Shown(target) + ": " + result.cause);
  return made;
}

fs::path CaptureFolderOverlapping(const fs::path& input, const fs::path& target) {
  for (const fs::path& folder : CaptureFolders(input)) {
    if (Within(target, folder) || Within(folder, target)) return folder;
  }
  return {};
}

std::string WhyNotRemovable(const fs::path& root) {
  MountId rootMount;
  if (!ReadMountId(root, rootMount)) return Shown(root) + " cannot be examined";
  std::error_code code;
  fs::recursive_directory_iterator entries(root, code);
  for (; !code && entries != fs::recursive_directory_iterator(); entries.increment(code)) {
    const fs::path& path = entries->path();
    const std::string name = path.filename().string();
    if (entries->is_symlink()) continue;
    if (entries->is_directory()) {
      MountId mount;
      if (!ReadMountId(path, mount)) return Shown(path) + " cannot be examined";
      if (!(mount == rootMount)) return Shown(path) + " is another file system or mount";
    } else if (name == kInfoFileName || name == kRunFileName) {
      return Shown(path.parent_path()) + " is a map folder of a capture";
    }
  }
  if (code) return Shown(root) + " cannot be listed (" + code.message() + ")";
  return "";
}

std::string WhyNotReplaced(const fs::path& target, bool force) {
  std::error_code code;
  if (!fs::exists(fs::symlink_status(target, code))) return "";
  if (!force) return Shown(target) + " exists (--force replaces an earlier build)";
  if (!IsOwnBuild(target)) {
    return Shown(target) + " is not a folder vantorel-map built (no map.json of ours): --force replaces only those";
  }
  if (const std::string why = WhyNotRemovable(target); !why.empty()) {
    return "--force does not replace " + Shown(target) + ": " + why;
  }
  return "";
}

bool TakeOutputLock(OutputLock& lock, const fs::path& target) {
  std::string lockError;
  switch (
      lock.Take(target.parent_path() / PathFromText(SiblingName(PathText(target.filename()), ".lock")), lockError)) {
    case OutputLock::Outcome::kTaken:
      return true;
    case OutputLock::Outcome::kHeld:
      Warn("another build is writing " + Shown(target) +
           (lock.OtherProcess() != 0 ? " (process " + std::to_string(lock.OtherProcess()) + ")" : ""));
      return false;
    case OutputLock::Outcome::kFailed:
      Warn(lockError);
      return false;
  }
  return false;
}

void RemoveLeftovers(const fs::path& target, long lockProcess) {
  if (lockProcess != 0) {
    Warn("took over the lock of process " + std::to_string(lockProcess) + ", which no longer runs");
  }
  std::vector<fs::path> leftovers;
  for (const char* kind : {"building", "replaced"}) {
    const std::string prefix = TemporaryPrefix(target, kind);
    std::error_code code;
    fs::directory_iterator entries(target.parent_path(), code);
    for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
      const std::string name = entries->path().filename().string();
      std::error_code kindError;
      if (name.size() == prefix.size() + kUniqueCharacters && name.compare(0, prefix.size(), prefix) == 0 &&
          entries->is_directory(kindError) && !entries->is_symlink(kindError)) {
        leftovers.push_back(entries->path());
      }
    }
  }
  for (const fs::path& leftover : leftovers) {
    if (const std::string why = WhyNotRemovable(leftover); !why.empty()) {
      Warn("left " + Shown(leftover) + " of a stopped build in place: " + why);
      continue;
    }
    const std::uintmax_t bytes = BytesUnder(leftover);
    std::error_code code;
    fs::remove_all(leftover, code);
    Warn((code ? "cannot remove " : "removed ") + Shown(leftover) + " (" + SizeText(static_cast<long long>(bytes)) +
         "), left by a build that was stopped" + (code ? ": " + code.message() : ""));
  }
}

void Publish(const fs::path& staging, const fs::path& target) {
  std::error_code code;
  if (!fs::exists(fs::symlink_status(target, code))) {
    fs::rename(staging, target);
    return;
  }
  const fs::path old = MakeTemporaryBeside(target, "replaced");
  fs::rename(target, old / "build");
  try {
    fs::rename(staging, target);
  } catch (...) {
    fs::rename(old / "build", target, code);
    fs::remove_all(old, code);
    throw;
  }
  fs::remove_all(old, code);
}

}  // namespace vmap
