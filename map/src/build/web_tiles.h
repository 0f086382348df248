#pragma once
// The web map's tiles of one level of a pyramid, cut by libvips' dzsave in
// the format the options name, into the folders of the page's zooms.
#include <filesystem>
#include <string>

#include <vips/vips8>

#include "build/build_options.h"

namespace vmap {

// The web page's background, #202020: the padding of the edge tiles and
// what JPEG tiles show where a tile is missing, so both look like the page.
constexpr double kPageGrey = 32;

// Writes `image`'s tiles into `pyramidFolder`/<zoom>/<y>/<x>.<ext>, the
// level's own zoom `level` and, `withSmaller`, the smaller zooms down to the
// one whose image fits one tile; `minZoom` is lowered to the smallest zoom
// written. `label` names the image in the progress.
void SaveWebTiles(vips::VImage image, const BuildOptions& options, const std::filesystem::path& pyramidFolder,
                  int level, bool withSmaller, int& minZoom, const std::string& label);

}  // namespace vmap
