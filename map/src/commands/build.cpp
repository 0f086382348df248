/*
 * Runs the build command. The arguments are checked, OUT's lock is taken, the buildable map
 * folders are scanned, and the estimated needs are weighed against the free room before anything
 * is written. Everything is built into a temporary folder beside OUT, given default modes, and
 * published to OUT only if no stop signal has arrived. Any exception removes that folder, if one
 * was made, and ends in exit 1 or 128 plus the signal. RunBareBuild derives OUT from the given
 * folder, decides whether what is already there may be replaced, and hands over to RunBuild, whose
 * published flag says whether the page exists.
 */
#include "commands/build.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/step_result.h"
#include "build/build_estimate.h"
#include "build/build_maps.h"
#include "build/build_messages.h"
#include "build/output_folder.h"
#include "capture/map_folder.h"
#include "capture/own_build.h"
#include "commands/bare_form.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/free_room.h"
#include "platform/interrupt.h"
#include "platform/output_lock.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// A level folder as the user's system names it.
std::string LevelFolderExample() { return WindowsNames() ? "Vantorel\\<level>" : "Vantorel/<level>"; }

int Usage(const std::string& line) {
  Warn(line);
  return 2;
}

// The arguments' own faults, each exit 2 with one line; `target` is OUT as
// an absolute path.
int CheckUsage(const BuildOptions& options, fs::path& target) {
  std::error_code code;
  if (options.output.empty()) return Usage("-o needs a folder name");
  if (options.trustRunFile && options.trustInfo) {
    return Usage("--trust-run-file and --trust-info exclude each other");
  }
  if (!fs::is_directory(options.input, code)) {
    return Usage(Shown(options.input) + " is not a folder" + (code ? " (" + code.message() + ")" : ""));
  }
  const fs::path output = AbsolutePath(options.output);
  // A trailing separator leaves an empty filename: "/data/out/" becomes "/data/out", so the checks
  // below see the folder itself and not a path inside it.
  target = output.filename().empty() ? output.parent_path() : output;
  // Never written over, into or around what it reads, --force or not.
  if (const fs::path folder = CaptureFolderOverlapping(options.input, target); !folder.empty()) {
    return Usage(Shown(target) + " overlaps the capture folder " + Shown(folder) +
                 "; choose an output folder outside the capture");
  }
  if (!fs::is_directory(target.parent_path(), code)) {
    return Usage(Shown(target) + ": its folder " + Shown(target.parent_path()) + " does not exist");
  }
  // WhyNotReplaced decides, together with --force, whether an existing OUT may go; a non-empty
  // reason becomes the usage line.
  if (const std::string why = WhyNotReplaced(target, options.force); !why.empty()) return Usage(why);
  return 0;
}

// Whether the build may start: what the estimate needs against the free
// room where OUT goes, refused in one line unless --no-space-check; the
// needs said as progress when they fit.
bool RoomAllows(const BuildOptions& options, const BuildNeeds& needs, const fs::path& folder) {
  FreeRoom room;
  std::string roomError;
  // When the free room cannot be read at all, the error is still shown and the build goes on only
  // under --no-space-check.
  if (!g_readFreeRoom(folder, room, roomError)) {
    Warn(roomError + (options.noSpaceCheck ? "; building anyway (--no-space-check)" : ""));
    return options.noSpaceCheck;
  }
  // An empty refusal means the estimate fits; otherwise --no-space-check turns the refusal into a
  // warning instead of exit 1.
  if (const std::string refusal = RefusalLine(needs, room); !refusal.empty()) {
    if (!options.noSpaceCheck) {
      Warn(refusal + " (--no-space-check builds anyway)");
      return false;
    }
    Warn(refusal + "; building anyway (--no-space-check)");
    return true;
  }
  Say(options, NeedsLine(needs, room));
  return true;
}

}  // namespace

int RunBuild(const BuildOptions& options) {
  bool published = false;
  return RunBuild(options, published);
}

int RunBuild(const BuildOptions& options, bool& published) {
  published = false;
  fs::path target;
  if (const int usage = CheckUsage(options, target); usage != 0) return usage;
  OutputLock lock;
  // Without the lock nothing is removed or written, and the status is 1.
  if (!TakeOutputLock(lock, target)) return 1;
  RemoveLeftovers(target, lock.OtherProcess());
  // Another build may have finished meanwhile.
  if (const std::string why = WhyNotReplaced(target, options.force); !why.empty()) return Usage(why);

  fs::path staging;
  // ScanBuildableMaps sets this; when it comes back false, what was built is still published but
  // the final status is 1.
  bool whole = true;
  try {
    const std::vector<MapFolder> maps = ScanBuildableMaps(options, whole);
    if (maps.empty()) {
      throw BuildError(Shown(options.input) + " holds no map folder that can be built");
    }
    // Refused before anything is written, rather than killed part way.
    const BuildNeeds needs = EstimateBuild(MapShapes(maps, options.keepAlpha), options, vips_concurrency_get());
    if (!RoomAllows(options, needs, target.parent_path())) return 1;
    staging = MakeTemporaryBeside(target, "building");
    {
      const LibraryFolder stagingForLibrary(staging);
      BuildMaps(options, maps, stagingForLibrary.Path());
    }
    if (const StepResult modes = GiveDefaultModes(staging); !modes.Ok()) {
      throw BuildError("cannot " + modes.step + ": " + modes.cause);
    }
    // A stop that arrives after BuildMaps returned is caught here, so a stopped build never
    // replaces OUT; the throw sends it through the same cleanup as any failure.
    if (StopSignal() != 0) throw BuildError("stopped");
    Publish(staging, target);
    // Set only after Publish returned, so RunBareBuild hands back index.html only when OUT was
    // written.
    published = true;
  } catch (const std::exception& error) {
    // The free space is read while the build's files still fill the disk.
    const std::string failure =
        WriteFailureText(error.what(), target, staging.empty() ? target.parent_path() : staging);
    std::string removeError;
    if (!staging.empty() && !RemoveTree(staging, removeError)) {
      Warn("cannot remove " + Shown(staging) + ": " + removeError);
    }
    const int signal = StopSignal();
    // A signal outranks the caught error: SIGINT, 2 on Linux, gives exit 130.
    if (signal != 0) {
      Warn(std::string("stopped by ") + StopSignalName(signal) + ": nothing written to " + Shown(target));
      return 128 + signal;
    }
    Warn("build failed: " + failure);
    return 1;
  }
  Say(options, "built " + Shown(target));
  std::printf("%s\n", PathText(target / "index.html").c_str());
  return whole ? 0 : 1;
}

int RunBareBuild(const fs::path& folder, fs::path& index) {
  index.clear();
  std::error_code code;
  if (!fs::is_directory(folder, code)) {
    return Usage(Shown(folder) + " is not a folder: give a level folder (" + LevelFolderExample() + ")");
  }
  // An empty text means the folder has no folder above it to put FOLDER-map beside.
  const std::string outText = BareOutputText(PathText(AbsolutePath(folder)), WindowsNames());
  if (outText.empty()) {
    return Usage(Shown(folder) + " has no folder above it to build beside: give a level folder (" +
                 LevelFolderExample() + ")");
  }
  BuildOptions options;
  options.input = folder;
  options.output = PathFromText(outText);
  // symlink_status looks at a link itself, so even a dangling link at the output counts as
  // existing.
  const bool exists = fs::exists(fs::symlink_status(options.output, code));
  // There are three outcomes: refuse with status 2, replace by forcing, or build fresh. IsOwnBuild
  // is asked only when something exists.
  switch (DecideBareOutput(exists, exists && IsOwnBuild(options.output))) {
    case BareOutputAction::kRefuse:
      return Usage(Shown(options.output) + " exists and is not a map vantorel-map built: move it away, or build " +
                   "elsewhere with: vantorel-map build FOLDER -o OUT");
    case BareOutputAction::kReplace:
      Warn("replacing the earlier build in " + Shown(options.output));
      options.force = true;
      break;
    case BareOutputAction::kBuild:
      break;
  }
  bool published = false;
  const int status = RunBuild(options, published);
  if (published) index = options.output / "index.html";
  return status;
}

}  // namespace vmap
