#include "build/stitch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_system.h"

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

// A tile read straight from its TGA file, a block of rows at a time, turned
// from BGR(A) into RGB(A) in one pass. libvips asks for rows only as a
// writer needs them, so no tile is ever held whole.
struct TileSource {
  std::filesystem::path path;
  TgaLayout layout;
  int bands;       // 3 or 4 in the image
  bool keepAlpha;  // copy the file's alpha; otherwise opaque
  std::shared_ptr<TileReadFailures> failures;
};

// Rows read with one call when a region spans the tile's whole width: a
// call per row costs more than the copy on maps of many small tiles.
constexpr std::size_t kReadBlockBytes = 1u << 20;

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

// Reads `area` of a tile (in the tile's pixels) into `region` with the
// area's top-left pixel at (left, top). `buffer` is the caller's, kept
// between calls.
bool ReadTileArea(const TileSource& source, PositionedFile& file, std::vector<std::uint8_t>& buffer,
                  const VipsRect& area, VipsRegion* region, int left, int top) {
  const TgaLayout& layout = source.layout;
  const int inBands = layout.bands;
  const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * inBands;
  // Only the columns the area covers, in the file's column order.
  const int firstFileColumn = layout.rightFirst ? layout.width - area.left - area.width : area.left;
  const std::size_t spanBytes = static_cast<std::size_t>(area.width) * inBands;
  // Whole rows lie one after the other in the file, so a block of them is
  // one read; a narrower span is read row by row.
  const int blockRows = area.width == layout.width
                            ? static_cast<int>(std::clamp<std::size_t>(kReadBlockBytes / rowBytes, 1,
                                                                       static_cast<std::size_t>(area.height)))
                            : 1;
  if (buffer.size() < blockRows * spanBytes) buffer.resize(blockRows * spanBytes);
  for (int y = area.top; y < area.top + area.height; y += blockRows) {
    const int rows = std::min(blockRows, area.top + area.height - y);
    // The block's first row in the file: its last image row when the file
    // stores rows bottom first.
    const int firstFileRow = layout.bottomFirst ? layout.height - y - rows : y;
    const std::uint64_t offset = layout.pixelOffset + static_cast<std::uint64_t>(firstFileRow) * rowBytes +
                                 static_cast<std::uint64_t>(firstFileColumn) * inBands;
    std::string error;
    if (!file.ReadAt(buffer.data(), rows * spanBytes, offset, error)) {
      const std::string what = PathText(source.path) + ": rows " + std::to_string(firstFileRow) + " to " +
                               std::to_string(firstFileRow + rows - 1) + " cannot be read (" + error + ")";
      source.failures->Note(what);
      vips_error("vantorel-map", "%s", what.c_str());
      return false;
    }
    for (int i = 0; i < rows; ++i) {
      const int inRow = layout.bottomFirst ? rows - 1 - i : i;
      auto* out = reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(region, left, top + (y - area.top) + i));
      ConvertRow(&buffer[static_cast<std::size_t>(inRow) * spanBytes], out, area.width, inBands, source);
    }
  }
  return true;
}

bool OpenTile(const TileSource& source, PositionedFile& file) {
  std::string error;
  if (file.Open(source.path, error)) return true;
  const std::string what = PathText(source.path) + ": cannot be opened (" + error + ")";
  source.failures->Note(what);
  vips_error("vantorel-map", "%s", what.c_str());
  return false;
}

void FreeTileSource(void* data) { delete static_cast<TileSource*>(data); }

// One per thread that reads the tile: its own descriptor and read buffer.
struct TileReader {
  PositionedFile file;
  std::vector<std::uint8_t> rows;
};

void* StartTileRead(VipsImage*, void* a, void*) {
  auto* reader = new TileReader;
  if (!OpenTile(*static_cast<const TileSource*>(a), reader->file)) {
    delete reader;
    return nullptr;
  }
  return reader;
}

int StopTileRead(void* sequence, void*, void*) {
  delete static_cast<TileReader*>(sequence);
  return 0;
}

int GenerateTileRows(VipsRegion* region, void* sequence, void* a, void*, gboolean*) {
  auto* reader = static_cast<TileReader*>(sequence);
  const VipsRect& rect = region->valid;
  return ReadTileArea(*static_cast<const TileSource*>(a), reader->file, reader->rows, rect, region, rect.left, rect.top)
             ? 0
             : -1;
}

// The whole map as one image whose regions are read straight from the tiles
// they cross. One image instead of a join of one per tile: libvips keeps
// buffers per image and thread, and a strip across a map of many small
// tiles would otherwise cost a region, its buffers and its locks per tile.
struct MapSource {
  std::vector<std::unique_ptr<TileSource>> slots;  // by down * cells + across; null where missing
  int cells;
  int side;
  int bands;
};

void FreeMapSource(void* data) { delete static_cast<MapSource*>(data); }

// One per thread: a descriptor per tile, opened when the tile is first read.
struct MapReader {
  std::vector<std::unique_ptr<PositionedFile>> files;
  std::vector<std::uint8_t> rows;
};

void* StartMapRead(VipsImage*, void* a, void*) {
  auto* reader = new MapReader;
  reader->files.resize(static_cast<const MapSource*>(a)->slots.size());
  return reader;
}

int StopMapRead(void* sequence, void*, void*) {
  delete static_cast<MapReader*>(sequence);
  return 0;
}

int GenerateMapRows(VipsRegion* region, void* sequence, void* a, void*, gboolean*) {
  auto* reader = static_cast<MapReader*>(sequence);
  const auto* source = static_cast<const MapSource*>(a);
  const VipsRect& rect = region->valid;
  const int side = source->side;
  for (int down = rect.top / side; down <= (rect.top + rect.height - 1) / side; ++down) {
    for (int across = rect.left / side; across <= (rect.left + rect.width - 1) / side; ++across) {
      VipsRect slot{across * side, down * side, side, side};
      VipsRect part;
      vips_rect_intersectrect(&rect, &slot, &part);
      const std::size_t index = static_cast<std::size_t>(down) * source->cells + across;
      const TileSource* tile = source->slots[index].get();
      if (tile == nullptr) {
        // A missing tile: transparent black.
        for (int y = part.top; y < part.top + part.height; ++y) {
          std::memset(VIPS_REGION_ADDR(region, part.left, y), 0, static_cast<std::size_t>(part.width) * source->bands);
        }
        continue;
      }
      std::unique_ptr<PositionedFile>& file = reader->files[index];
      if (file == nullptr) {
        file = std::make_unique<PositionedFile>();
        if (!OpenTile(*tile, *file)) {
          file = nullptr;
          return -1;
        }
      }
      const VipsRect inTile{part.left - slot.left, part.top - slot.top, part.width, part.height};
      if (!ReadTileArea(*tile, *file, reader->rows, inTile, region, part.left, part.top)) return -1;
    }
  }
  return 0;
}

}  // namespace

void TileReadFailures::Note(const std::string& what) {
  const std::lock_guard<std::mutex> hold(m_lock);
  if (m_first.empty()) m_first = what;
}

std::string TileReadFailures::First() const {
  const std::lock_guard<std::mutex> hold(m_lock);
  return m_first;
}

vips::VImage LoadTile(const TileFile& tile, int bands, bool keepAlpha,
                      const std::shared_ptr<TileReadFailures>& failures) {
  auto* source = new TileSource{tile.path, tile.layout, bands, keepAlpha && tile.layout.bands == 4, failures};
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

vips::VImage StitchMap(const MapFolder& map, bool keepAlpha, const std::shared_ptr<TileReadFailures>& failures) {
  const MapGeometry& g = *map.geometry;
  const bool anyMissing = map.CountTiles(TileState::kPresent) != static_cast<int>(map.tiles.size());
  const int bands = keepAlpha || anyMissing ? 4 : 3;
  auto source = std::make_unique<MapSource>();
  source->cells = g.cells;
  source->side = g.tileSide;
  source->bands = bands;
  source->slots.resize(map.tiles.size());
  for (int r = 0; r < g.cells; ++r) {
    for (int c = 0; c < g.cells; ++c) {
      const TileFile& tile = map.Tile(r, c);
      if (tile.state != TileState::kPresent) continue;
      const TileSlot slot = g.Place(r, c);
      source->slots[static_cast<std::size_t>(slot.down) * g.cells + slot.across] = std::make_unique<TileSource>(
          TileSource{tile.path, tile.layout, bands, keepAlpha && tile.layout.bands == 4, failures});
    }
  }
  VipsImage* image = vips_image_new();
  MapSource* owned = source.release();
  // The image owns its tiles' descriptions from here on.
  g_object_set_data_full(G_OBJECT(image), "vantorel-map", owned, FreeMapSource);
  const int imageSide = static_cast<int>(g.ImageSide());
  vips_image_init_fields(image, imageSide, imageSide, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                         VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
  // Strips of rows across the whole map: each region is read with a block
  // per tile it crosses.
  if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_FATSTRIP, nullptr) != 0 ||
      vips_image_generate(image, StartMapRead, GenerateMapRows, StopMapRead, owned, nullptr) != 0) {
    g_object_unref(image);
    throw vips::VError();
  }
  return vips::VImage(image);
}

void ReportProgress(vips::VImage& image, const std::string& label) {
  if (static_cast<long long>(image.width()) * image.height() < kProgressPixels) return;
  vips_image_set_progress(image.get_image(), TRUE);
  g_signal_connect_data(image.get_image(), "eval", G_CALLBACK(OnEval), new ProgressState{label, -1}, FreeState,
                        GConnectFlags(0));
}

}  // namespace vmap
