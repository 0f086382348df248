#include "stitch.h"

#include <cstdio>

namespace vmap {
namespace {

// Below this many pixels a write takes well under a second.
constexpr long long kProgressPixels = 16LL << 20;

struct ProgressState {
  std::string label;
  int lastShown = -1;
};

void OnEval(VipsImage*, VipsProgress* progress, void* data) {
  auto* state = static_cast<ProgressState*>(data);
  const int step = progress->percent / 10 * 10;
  if (step > state->lastShown) {
    state->lastShown = step;
    std::fprintf(stderr, "vantorel-map: %s: %d%%\n", state->label.c_str(), step);
  }
}

void FreeState(void* data, GClosure*) { delete static_cast<ProgressState*>(data); }

}  // namespace

vips::VImage LoadTile(const TileFile& tile, int bands, bool keepAlpha) {
  const TgaLayout& layout = tile.layout;
  vips::VImage raw = vips::VImage::rawload(tile.path.c_str(), layout.width, layout.height, layout.bands,
                                           vips::VImage::option()->set("offset", layout.pixelOffset));
  if (layout.bottomFirst) raw = raw.flip(VIPS_DIRECTION_VERTICAL);
  if (layout.rightFirst) raw = raw.flip(VIPS_DIRECTION_HORIZONTAL);
  // TGA stores blue, green, red (, alpha).
  vips::VImage rgb = vips::VImage::bandjoin({raw[2], raw[1], raw[0]});
  if (bands == 4) {
    rgb = keepAlpha && layout.bands == 4 ? rgb.bandjoin(raw[3]) : rgb.bandjoin_const({255.0});
  }
  return rgb;
}

vips::VImage StitchMap(const MapFolder& map, bool keepAlpha) {
  const MapGeometry& g = *map.geometry;
  const bool anyMissing = map.CountTiles(TileState::kPresent) != static_cast<int>(map.tiles.size());
  const int bands = keepAlpha || anyMissing ? 4 : 3;
  std::vector<vips::VImage> slots(map.tiles.size());
  for (int r = 0; r < g.cells; ++r) {
    for (int c = 0; c < g.cells; ++c) {
      const TileFile& tile = map.Tile(r, c);
      const TileSlot slot = g.Place(r, c);
      vips::VImage& image = slots[static_cast<std::size_t>(slot.down) * g.cells + slot.across];
      if (tile.state == TileState::kPresent) {
        image = LoadTile(tile, bands, keepAlpha);
      } else {
        image = vips::VImage::black(g.tileSide, g.tileSide, vips::VImage::option()->set("bands", bands));
      }
    }
  }
  vips::VImage joined = vips::VImage::arrayjoin(slots, vips::VImage::option()->set("across", g.cells));
  return joined.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void ReportProgress(vips::VImage& image, const std::string& label) {
  if (static_cast<long long>(image.width()) * image.height() < kProgressPixels) return;
  vips_image_set_progress(image.get_image(), TRUE);
  g_signal_connect_data(image.get_image(), "eval", G_CALLBACK(OnEval), new ProgressState{label, -1}, FreeState,
                        GConnectFlags(0));
}

}  // namespace vmap
