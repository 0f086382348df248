#pragma once
// The image work, all through libvips and all lazy: a map's image is a
// join of its tiles, each read row by row from its TGA file as a writer
// pulls strips of the image, so a map larger than memory still builds.
#include <string>

#include <vips/vips8>

#include "map_folder.h"

namespace vmap {

// One tile as RGB or RGBA (bands = 3 or 4). Without keepAlpha the alpha is
// opaque, whatever the game left in its back buffer.
vips::VImage LoadTile(const TileFile& tile, int bands, bool keepAlpha);

// The map's stitched image, north up and world +x to the left. Missing
// tiles are transparent, which makes the image RGBA; so does keepAlpha.
// The folder must be Buildable().
vips::VImage StitchMap(const MapFolder& map, bool keepAlpha);

// Prints "<label>: n%" lines on stderr while `image` is computed, for images
// large enough for that to matter.
void ReportProgress(vips::VImage& image, const std::string& label);

}  // namespace vmap
