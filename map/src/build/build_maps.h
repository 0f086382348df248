#pragma once
// The build's work between the checks and the publishing: the map folders
// it can build, what the estimate needs of them, and every output of them
// written into the temporary folder: per pyramid level the stitched image
// and the web tiles at once, then the manifest and the page.
#include <filesystem>
#include <vector>

#include "build/build_estimate.h"
#include "build/build_options.h"
#include "capture/map_folder.h"

namespace vmap {

// The map folders that can be built, each scanned with the user's trust;
// every folder left out, and every one with something wrong, is told on
// stderr and marks the build as not whole.
std::vector<MapFolder> ScanBuildableMaps(const BuildOptions& options, bool& whole);

// What the estimate needs of each map: the stitched image has an alpha
// band when asked or when a tile is missing.
std::vector<MapShape> MapShapes(const std::vector<MapFolder>& maps, bool keepAlpha);

// Builds the scanned `maps` into `staging`; throws BuildError or libvips'
// error, and BuildError("stopped") once a stop was asked for.
void BuildMaps(const BuildOptions& options, const std::vector<MapFolder>& maps, const std::filesystem::path& staging);

}  // namespace vmap
