#pragma once
// The markers file `build --markers` names, read whole and checked
// (page/markers.h says what it may hold); markers outside every map are
// warned of and kept.
#include <filesystem>
#include <vector>

#include "capture/map_folder.h"
#include "page/markers.h"

namespace vmap {

// Throws BuildError naming the file when it cannot be read, is too large
// or holds a mistake.
std::vector<Marker> ReadMarkersFile(const std::filesystem::path& path, const std::vector<MapFolder>& maps);

}  // namespace vmap
