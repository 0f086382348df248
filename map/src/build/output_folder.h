#pragma once
// The output folder's safety. A build works in a temporary folder beside
// OUT, named after it, under a lock file beside it, and renames the result
// into place only once everything is written; OUT never overlaps the
// capture; an existing OUT is replaced only when asked and only when it is
// a build of ours that can be removed whole; what a killed build left
// beside OUT is removed by the next build of the same OUT.
#include <filesystem>
#include <string>

#include "platform/output_lock.h"

namespace vmap {

// A fresh folder beside `target`, named after it and `kind` ("building",
// "replaced"), that only we use. Throws BuildError when it cannot be made.
std::filesystem::path MakeTemporaryBeside(const std::filesystem::path& target, const char* kind);

// The folder of the capture under `input` (the input or a map folder in
// it) that `target` is, lies in or holds, through links; empty when none.
std::filesystem::path CaptureFolderOverlapping(const std::filesystem::path& input, const std::filesystem::path& target);

// Why `root` cannot be removed whole, empty when it can: a folder of
// another file system or mount inside it (removing would cross into it), or
// a map folder of a capture.
std::string WhyNotRemovable(const std::filesystem::path& root);

// Why an existing `target` may not be replaced, in the usage error's one
// line; empty when there is nothing at `target` or `force` may replace it.
std::string WhyNotReplaced(const std::filesystem::path& target, bool force);

// Takes the lock beside `target`; false, having said why, when another
// build holds it or it cannot be taken.
bool TakeOutputLock(OutputLock& lock, const std::filesystem::path& target);

// What a build of the same OUT that was killed (SIGKILL, a power cut) left
// beside it, removed and said. Called with the lock held: no live build
// owns any of it. `lockProcess` is the process the lock file named.
void RemoveLeftovers(const std::filesystem::path& target, long lockProcess);

// Puts the finished build at `target`, replacing an earlier build of ours.
void Publish(const std::filesystem::path& staging, const std::filesystem::path& target);

}  // namespace vmap
