#pragma once
// A map's stitched image in OUT: a PNG up to kMaxPngSide px a side (any
// width with --big-png), a tiled TIFF beyond it with --tiff, else none and
// the web tiles alone.
#include <filesystem>
#include <functional>
#include <memory>

#include "build/build_options.h"
#include "build/stitch.h"
#include "capture/map_folder.h"
#include "page/manifest.h"

namespace vmap {

// Names the image in `entry` and says what will be written; returns the
// write into `staging`, to run on a thread of its own beside the web tiles
// (it throws BuildError or libvips' error), or an empty function when the
// map gets no image. Its reads of the tiles note their failures in
// `readFailures`.
std::function<void()> StitchedImageWrite(const BuildOptions& options, const MapFolder& map,
                                         const std::filesystem::path& staging, ManifestMap& entry,
                                         const std::shared_ptr<TileReadFailures>& readFailures);

}  // namespace vmap
