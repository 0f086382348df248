#pragma once
// The image work, all through libvips and all lazy: a map's image is a
// join of its tiles, each read row by row from its TGA file as a writer
// pulls strips of the image, so a map larger than memory still builds.
#include <memory>
#include <mutex>
#include <string>

#include <vips/vips8>

#include "capture/map_folder.h"

namespace vmap {

// The first tile that could not be read while an image was computed, kept
// by the reading threads themselves: a writer reports libvips' error, but
// the libvips of the Windows build has been seen to finish a write with a
// tile's read failed and no error, so a write is trusted only with this
// empty too.
class TileReadFailures {
 public:
  void Note(const std::string& what);
  // Empty while every read succeeded.
  std::string First() const;

 private:
  mutable std::mutex m_lock;
  std::string m_first;
};

// One tile as RGB or RGBA (bands = 3 or 4). Without keepAlpha the alpha is
// opaque, whatever the game left in its back buffer. A read that fails is
// an error of the computation and is noted in `failures`.
vips::VImage LoadTile(const TileFile& tile, int bands, bool keepAlpha,
                      const std::shared_ptr<TileReadFailures>& failures);

// The map's stitched image, north up and world +x to the left. Missing
// tiles are transparent, which makes the image RGBA; so does keepAlpha.
// The folder must be Buildable().
vips::VImage StitchMap(const MapFolder& map, bool keepAlpha, const std::shared_ptr<TileReadFailures>& failures);

// Prints "<label>: n%" lines on stderr while `image` is computed, for images
// large enough for that to matter.
void ReportProgress(vips::VImage& image, const std::string& label);

}  // namespace vmap
