#include "stitch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_system.h"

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

// A tile read row by row straight from its TGA file: each row is one
// positioned read, turned from BGR(A) into RGB(A) in one pass. libvips asks
// for rows only as a writer needs them, so no tile is ever held whole.
struct TileSource {
  std::filesystem::path path;
  TgaLayout layout;
  int bands;       // 3 or 4 in the image
  bool keepAlpha;  // copy the file's alpha; otherwise opaque
};

void FreeTileSource(void* data) { delete static_cast<TileSource*>(data); }

// Rows read with one call when a region spans the tile's whole width: a
// call per row costs more than the copy on maps of many small tiles.
constexpr std::size_t kReadBlockBytes = 1u << 20;

// One per thread that reads the tile: its own descriptor and read buffer.
struct TileReader {
  PositionedFile file;
  std::vector<std::uint8_t> rows;
};

void* StartTileRead(VipsImage*, void* a, void*) {
  const auto* source = static_cast<const TileSource*>(a);
  auto* reader = new TileReader;
  std::string error;
  if (!reader->file.Open(source->path, error)) {
    vips_error("vantorel-map", "%s: cannot be opened (%s)", PathText(source->path).c_str(), error.c_str());
    delete reader;
    return nullptr;
  }
  return reader;
}

int StopTileRead(void* sequence, void*, void*) {
  delete static_cast<TileReader*>(sequence);
  return 0;
}

// One row of the file's pixels (BGR or BGRA, in the file's column order)
// into the image's (RGB or RGBA, left to right).
void ConvertRow(const std::uint8_t* in, std::uint8_t* out, int width, int inBands, const TileSource& source) {
  const bool reversed = source.layout.rightFirst;
  const bool copyAlpha = source.bands == 4 && source.keepAlpha;
  for (int i = 0; i < width; ++i) {
    const std::uint8_t* pixel = in + static_cast<std::size_t>(reversed ? width - 1 - i : i) * inBands;
    out[0] = pixel[2];
    out[1] = pixel[1];
    out[2] = pixel[0];
    if (source.bands == 4) out[3] = copyAlpha ? pixel[3] : 255;
    out += source.bands;
  }
}

int GenerateTileRows(VipsRegion* region, void* sequence, void* a, void*, gboolean*) {
  auto* reader = static_cast<TileReader*>(sequence);
  const auto* source = static_cast<const TileSource*>(a);
  const TgaLayout& layout = source->layout;
  const VipsRect& rect = region->valid;
  const int inBands = layout.bands;
  const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * inBands;
  // Only the columns the region covers, in the file's column order.
  const int firstFileColumn = layout.rightFirst ? layout.width - rect.left - rect.width : rect.left;
  const std::size_t spanBytes = static_cast<std::size_t>(rect.width) * inBands;
  // Whole rows lie one after the other in the file, so a block of them is
  // one read; a narrower span is read row by row.
  const int blockRows = rect.width == layout.width
                            ? static_cast<int>(std::clamp<std::size_t>(kReadBlockBytes / rowBytes, 1,
                                                                       static_cast<std::size_t>(rect.height)))
                            : 1;
  if (reader->rows.size() < blockRows * spanBytes) reader->rows.resize(blockRows * spanBytes);
  for (int top = rect.top; top < rect.top + rect.height; top += blockRows) {
    const int rows = std::min(blockRows, rect.top + rect.height - top);
    // The block's first row in the file: its last image row when the file
    // stores rows bottom first.
    const int firstFileRow = layout.bottomFirst ? layout.height - top - rows : top;
    const std::uint64_t offset = layout.pixelOffset + static_cast<std::uint64_t>(firstFileRow) * rowBytes +
                                 static_cast<std::uint64_t>(firstFileColumn) * inBands;
    std::string error;
    if (!reader->file.ReadAt(reader->rows.data(), rows * spanBytes, offset, error)) {
      vips_error("vantorel-map", "%s: rows %d to %d cannot be read (%s)", PathText(source->path).c_str(), firstFileRow,
                 firstFileRow + rows - 1, error.c_str());
      return -1;
    }
    for (int i = 0; i < rows; ++i) {
      const int inRow = layout.bottomFirst ? rows - 1 - i : i;
      ConvertRow(&reader->rows[static_cast<std::size_t>(inRow) * spanBytes],
                 reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(region, rect.left, top + i)), rect.width, inBands,
                 *source);
    }
  }
  return 0;
}

}  // namespace

vips::VImage LoadTile(const TileFile& tile, int bands, bool keepAlpha) {
  auto* source = new TileSource{tile.path, tile.layout, bands, keepAlpha && tile.layout.bands == 4};
  VipsImage* image = vips_image_new();
  // The image owns the description of its file from here on.
  g_object_set_data_full(G_OBJECT(image), "vantorel-tile", source, FreeTileSource);
  vips_image_init_fields(image, tile.layout.width, tile.layout.height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                         VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(image, StartTileRead, GenerateTileRows, StopTileRead, source, nullptr) != 0) {
    g_object_unref(image);
    throw vips::VError();
  }
  return vips::VImage(image);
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
