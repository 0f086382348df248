#include "build/stitched_image.h"

#include <algorithm>
#include <string>

#include "build/build_messages.h"
#include "build/png_writer.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"

namespace vmap {
namespace fs = std::filesystem;
namespace {

// The stitched PNG's deflate threads beside the web tiles' libvips threads.
// Deflate takes about 70% of a build's CPU (21.8 of 30.3 s on the benchmark's
// 16 x 16 tiles of 1080 px, the three deflate threads 7.2 to 7.4 s each) and
// reading the tiles and cutting the web tiles the rest; with the cores
// shared per thread, half as many deflate threads again as libvips has give
// the PNG its share while both run, and the whole machine once the tiles are
// done.
PngWriteSettings PngSettings() {
  PngWriteSettings settings;
  settings.level = kPngCompression;
  settings.threads = std::max(1, (3 * vips_concurrency_get() + 1) / 2);
  return settings;
}

}  // namespace

std::function<void()> StitchedImageWrite(const BuildOptions& options, const MapFolder& map, const fs::path& staging,
                                         ManifestMap& entry, const std::shared_ptr<TileReadFailures>& readFailures) {
  const MapGeometry& g = *map.geometry;
  const std::string size = std::to_string(g.ImageSide()) + " x " + std::to_string(g.ImageSide()) + " px";
  if (g.ImageSide() <= kMaxPngSide || options.bigPng) {
    entry.image = map.name + ".png";
    Say(options, map.name + ": stitching " + std::to_string(map.tiles.size()) + " tiles into " + *entry.image + " (" +
                     size + ")");
    return [&options, &map, readFailures, file = ChildPath(staging, *entry.image), label = *entry.image] {
      vips::VImage image = StitchMap(map, options.keepAlpha, readFailures);
      if (!options.quiet) ReportProgress(image, label);
      const KillableImage killable(image.get_image());
      const PngWriteResult result = WritePngInParallel(image, file, PngSettings());
      if (!result.Ok()) throw BuildError(Shown(file) + ": " + result.step + ": " + result.cause);
    };
  }
  if (options.tiff) {
    entry.image = map.name + ".tif";
    Warn(map.name + ": " + size + " is wider than " + std::to_string(kMaxPngSide) + " px, writing the tiled TIFF " +
         *entry.image);
    return [&options, &map, readFailures, file = ChildPath(staging, *entry.image), label = *entry.image] {
      vips::VImage image = StitchMap(map, options.keepAlpha, readFailures);
      if (!options.quiet) ReportProgress(image, label);
      const KillableImage killable(image.get_image());
      image.tiffsave(PathText(file).c_str(), vips::VImage::option()
                                                 ->set("tile", true)
                                                 ->set("tile_width", kWebTileSize)
                                                 ->set("tile_height", kWebTileSize)
                                                 ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                                 ->set("bigtiff", true));
    };
  }
  Warn(map.name + ": " + size + " is wider than " + std::to_string(kMaxPngSide) +
       " px: no stitched image (--tiff writes a tiled TIFF, --big-png a PNG); web tiles only");
  return {};
}

}  // namespace vmap
