#include "build/web_tiles.h"

#include <algorithm>
#include <vector>

#include "build/build_messages.h"
#include "build/stitch.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"

namespace vmap {
namespace fs = std::filesystem;

// dzsave writes <zoom>/<y>/<x>.<ext> with zoom 0 its smallest level; the web
// map wants the pyramid's first level at zoom 0 and each further level of
// detail at the next, so the folders are renamed to the page's zooms.
void SaveWebTiles(vips::VImage image, const BuildOptions& options, const fs::path& pyramidFolder, int level,
                  bool withSmaller, int& minZoom, const std::string& label) {
  const fs::path scratch = pyramidFolder / (".dz" + std::to_string(level));
  // JPEG has no alpha: missing tiles take the page's colour, not black.
  if (options.tileFormat == TileFormat::kJpeg && image.bands() == 4) {
    image =
        image.flatten(vips::VImage::option()->set("background", std::vector<double>{kPageGrey, kPageGrey, kPageGrey}));
  }
  // Tiles at the image's edge are padded with the page's background colour,
  // so the padding is invisible.
  const std::vector<double> background =
      image.bands() == 4 ? std::vector<double>{0, 0, 0, 0} : std::vector<double>{kPageGrey, kPageGrey, kPageGrey};
  if (!options.quiet) ReportProgress(image, label);
  const KillableImage killable(image.get_image());
  image.dzsave(PathText(scratch).c_str(),
               vips::VImage::option()
                   ->set("layout", VIPS_FOREIGN_DZ_LAYOUT_GOOGLE)
                   ->set("tile_size", kWebTileSize)
                   ->set("overlap", 0)
                   ->set("suffix", TileSaveSuffix(options.tileFormat, options.tileQuality).c_str())
                   ->set("background", background)
                   ->set("depth", withSmaller ? VIPS_FOREIGN_DZ_DEPTH_ONETILE : VIPS_FOREIGN_DZ_DEPTH_ONE));
  int deepest = -1;
  std::vector<FolderEntry> entries;
  std::string error;
  if (!ListFolder(scratch, entries, error)) throw BuildError("cannot list " + Shown(scratch) + ": " + error);
  for (const FolderEntry& entry : entries) {
    const std::string& name = entry.name;
    if (entry.kind == EntryKind::kFolder && !name.empty() && name.size() < 4 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
      deepest = std::max(deepest, std::stoi(name));
    }
  }
  if (deepest < 0) throw BuildError("libvips wrote no web tiles into " + Shown(scratch));
  for (int zoom = deepest; zoom >= (withSmaller ? 0 : deepest); --zoom) {
    const int pageZoom = level - (deepest - zoom);
    const fs::path from = scratch / std::to_string(zoom);
    const fs::path to = pyramidFolder / std::to_string(pageZoom);
    if (!RenameEntry(from, to, error)) {
      throw BuildError("cannot rename " + Shown(from) + " to " + Shown(to) + ": " + error);
    }
    minZoom = std::min(minZoom, pageZoom);
  }
  if (!RemoveTree(scratch, error)) throw BuildError("cannot remove " + Shown(scratch) + ": " + error);
}

}  // namespace vmap
