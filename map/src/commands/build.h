#pragma once
// `vantorel-map build`: stitched images, the manifest and the web map of
// every map folder under FOLDER, built in a temporary folder beside OUT and
// renamed to OUT only once everything is written.
#include <filesystem>

#include "build/build_options.h"

namespace vmap {

// Returns the exit status: 0 when every map folder was complete and built; 1
// when anything was missing, skipped or refused (what could be built is
// still written), or nothing could be built (nothing left at OUT); 2 for a
// usage error (OUT overlapping the capture, OUT not ours to replace); 128 +
// the signal when SIGINT, SIGTERM or SIGHUP stopped it (nothing left).
int RunBuild(const BuildOptions& options);
// The same; `published` tells whether OUT was written (a build that skipped
// some maps is written too).
int RunBuild(const BuildOptions& options, bool& published);

// The bare form (commands/bare_form.h): builds `folder` into FOLDER-map
// beside it, replacing an earlier build of ours there as --force would and
// refusing anything else there. `index` is the web map's page once written, empty
// otherwise. The exit status is RunBuild's.
int RunBareBuild(const std::filesystem::path& folder, std::filesystem::path& index);

}  // namespace vmap
