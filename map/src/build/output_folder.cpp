/*
 * Manages OUT around a build: the temporary folders beside it, the checks that it neither overlaps
 * the capture nor replaces something it must not, the lock beside it, the cleanup of temporaries
 * left by stopped builds, and the final rename into place. Temporary names are a prefix from
 * TemporaryPrefix plus six unique characters, and RemoveLeftovers matches exactly that shape.
 * Publish moves an existing OUT into a "replaced" temporary before renaming the staging folder,
 * and tries to move it back if that rename fails.
 */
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
// The same prefix is used by MakeTemporaryBeside to create folders and by RemoveLeftovers to find
// them.
std::string TemporaryPrefix(const fs::path& target, const char* kind) {
  return SiblingName(PathText(target.filename()), std::string(".") + kind + "-", kUniqueCharacters);
}

// The folders a build reads: the input and every map folder under it.
std::vector<fs::path> CaptureFolders(const fs::path& input) {
  // The input itself is included, so a target inside it but outside every map folder still counts.
  std::vector<fs::path> folders = {input};
  for (const fs::path& folder : FindMapFolders(input).folders) folders.push_back(folder);
  return folders;
}

// Whether `inner` is `outer` or lies inside it, through links.
bool Within(const fs::path& outer, const fs::path& inner) {
  const fs::path a = ResolvedPath(outer);
  const fs::path b = ResolvedPath(inner);
  // A path that cannot be resolved overlaps nothing.
  if (a.empty() || b.empty()) return false;
  auto ai = a.begin(), bi = b.begin();
  // The paths are compared part by part, and an empty last part of `outer` (from a trailing
  // separator) ends the match. With /a/b as outer, /a/b/c is within it and /a is not.
  for (; ai != a.end() && !ai->empty(); ++ai, ++bi) {
    if (bi == b.end() || *ai != *bi) return false;
  }
  return true;
}

// Bytes of the regular files under `root`, links not followed.
std::uintmax_t BytesUnder(const fs::path& root) {
  std::uintmax_t bytes = 0;
  std::vector<FolderEntry> entries;
  std::string error;
  // A folder that cannot be listed adds nothing.
  ListFolder(root, entries, error);
  for (const FolderEntry& entry : entries) {
    if (entry.link) continue;
    bytes += entry.kind == EntryKind::kFolder ? BytesUnder(ChildPath(root, entry.name)) : entry.bytes;
  }
  return bytes;
}

// Why `folder`, on the mount `rootMount`, may not be removed with all under
// it: a folder under it on another mount, or a map folder of a capture.
std::string WhyNotRemovableUnder(const fs::path& folder, const MountId& rootMount) {
  std::vector<FolderEntry> entries;
  std::string error;
  if (!ListFolder(folder, entries, error)) return Shown(folder) + " cannot be listed (" + error + ")";
  for (const FolderEntry& entry : entries) {
    const fs::path path = ChildPath(folder, entry.name);
    // Links are neither followed nor reasons to refuse.
    if (entry.link) continue;
    if (entry.kind == EntryKind::kFolder) {
      MountId mount;
      if (!ReadMountId(path, mount)) return Shown(path) + " cannot be examined";
      if (!(mount == rootMount)) return Shown(path) + " is another file system or mount";
      if (std::string why = WhyNotRemovableUnder(path, rootMount); !why.empty()) return why;
    } else if (entry.name == kInfoFileName || entry.name == kRunFileName) {
      // Either capture file marks the folder as a map folder.
      return Shown(folder) + " is a map folder of a capture";
    }
  }
  return "";
}

}  // namespace

fs::path MakeTemporaryBeside(const fs::path& target, const char* kind) {
  fs::path made;
  // Made in the target's own folder, so Publish's renames stay within one folder.
  const StepResult result = MakeUniqueFolder(target.parent_path(), TemporaryPrefix(target, kind), made);
  if (!result.Ok()) throw BuildError("cannot make a folder beside " + Shown(target) + ": " + result.cause);
  return made;
}

fs::path CaptureFolderOverlapping(const fs::path& input, const fs::path& target) {
  for (const fs::path& folder : CaptureFolders(input)) {
    // Both directions are checked; the first overlapping folder is returned, and an empty path
    // means none overlaps.
    if (Within(target, folder) || Within(folder, target)) return folder;
  }
  return {};
}

std::string WhyNotRemovable(const fs::path& root) {
  MountId rootMount;
  if (!ReadMountId(root, rootMount)) return Shown(root) + " cannot be examined";
  return WhyNotRemovableUnder(root, rootMount);
}

std::string WhyNotReplaced(const fs::path& target, bool force) {
  std::error_code code;
  // A dangling link at the target counts as existing.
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
  // Reached only for an outcome outside the three above.
  return false;
}

void RemoveLeftovers(const fs::path& target, long lockProcess) {
  // A nonzero lockProcess means the lock was taken over from a process that no longer runs.
  if (lockProcess != 0) {
    Warn("took over the lock of process " + std::to_string(lockProcess) + ", which no longer runs");
  }
  std::vector<fs::path> leftovers;
  for (const char* kind : {"building", "replaced"}) {
    const std::string prefix = TemporaryPrefix(target, kind);
    std::vector<FolderEntry> entries;
    std::string error;
    ListFolder(target.parent_path(), entries, error);
    for (const FolderEntry& entry : entries) {
      const std::string& name = entry.name;
      // Only real folders whose names are the prefix plus exactly six characters are candidates.
      if (name.size() == prefix.size() + kUniqueCharacters && name.compare(0, prefix.size(), prefix) == 0 &&
          entry.kind == EntryKind::kFolder && !entry.link) {
        leftovers.push_back(ChildPath(target.parent_path(), name));
      }
    }
  }
  // All candidates are listed before any is removed.
  for (const fs::path& leftover : leftovers) {
    if (const std::string why = WhyNotRemovable(leftover); !why.empty()) {
      Warn("left " + Shown(leftover) + " of a stopped build in place: " + why);
      continue;
    }
    // The size is measured first, since nothing is left to measure after removal.
    const std::uintmax_t bytes = BytesUnder(leftover);
    std::string error;
    const bool removed = RemoveTree(leftover, error);
    Warn((removed ? "removed " : "cannot remove ") + Shown(leftover) + " (" + SizeText(static_cast<long long>(bytes)) +
         "), left by a build that was stopped" + (removed ? "" : ": " + error));
  }
}

void Publish(const fs::path& staging, const fs::path& target) {
  std::string error;
  std::error_code code;
  const auto rename = [&](const fs::path& from, const fs::path& to) {
    if (!RenameEntry(from, to, error))
      throw BuildError("cannot rename " + Shown(from) + " to " + Shown(to) + ": " + error);
  };
  if (!fs::exists(fs::symlink_status(target, code))) {
    rename(staging, target);
    return;
  }
  // The old build is kept until the new one is in place.
  const fs::path old = MakeTemporaryBeside(target, "replaced");
  rename(target, old / "build");
  try {
    rename(staging, target);
  } catch (...) {
    // A best-effort restore whose own failure is ignored, so that the rename's error is the one
    // rethrown.
    RenameEntry(old / "build", target, error);
    RemoveTree(old, error);
    throw;
  }
  // If this fails, the folder stays under the "replaced" prefix, which RemoveLeftovers looks for.
  RemoveTree(old, error);
}

}  // namespace vmap
