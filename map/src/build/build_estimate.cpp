#include "build/build_estimate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "capture/tga_header.h"
#include "page/tile_format.h"

namespace vmap {
namespace {

// The coefficients come from peak resident sizes (/usr/bin/time -f %M) of
// `vantorel-map build -q` on captures of bench/map_bench_capture. With two
// libvips threads 8, 16 and 32 cells of 256 px took 51, 70 and 131 MB, 4
// and 8 cells of 1024 px 63 and 88 MB. Maps of a few large tiles take more
// for their width, and as much with one thread as with two: 1 cell of
// 16,384 px 129 and 134 MB (one thread, two), 2 x 2 of 8,192 px 140 and
// 129, 1 of 8,192 px 98 and 96, 2 x 2 of 4,096 px 88 and 99, 4 x 4 of 4,096
// px 132 and 137, 8 x 8 of 2,048 px 132 and 137. Each term is rounded up so
// the formula lies above every one of them.
constexpr long long kBaseBytes = 40LL << 20;  // libvips, GLib, the tool
// The PNG writer's slices (1 MiB each, a few per deflate thread) and what
// libvips keeps beside its strips, whatever the map's size.
constexpr long long kWriterBytes = 16LL << 20;
// A tile's image, region and read sequence in one joining pipeline, beside
// its reader's row buffer.
constexpr long long kTileFixedBytes = 32LL << 10;
// Rows of the stitched image's width each worker thread holds: the web
// tiles' strips at each zoom and the PNG or TIFF writer's. The PNG's
// deflate threads and dzsave's strips hold as many with one libvips thread
// as with two, so fewer than two count as two.
constexpr long long kStripRowsPerThread = 1024;
constexpr int kFewestStripThreads = 2;
// The two pipelines that join a map's tiles at once: its image and its web
// tiles.
constexpr int kJoiningPipelines = 2;

// The disk an output file takes beyond its bytes: the last block.
constexpr long long kBlockBytes = 4096;

long long CeilDiv(long long a, long long b) { return (a + b - 1) / b; }

// The most bytes one 256-px web tile of three bands took in a format at a
// quality, on the benchmark's capture (bench/map_bench_capture, 8 x 8 tiles
// of 512 px: smooth gradients with per-pixel noise, 341 web tiles), plus a
// quarter: JPEG at 50, 75, 85, 90, 95 and 100 took at most 4,152, 5,619,
// 7,111, 14,160, 32,749 and 105,696 bytes (from 90 on without chroma
// subsampling); WebP at 50, 85 and 100 2,784, 4,676 and 24,522. A quality
// between two measured takes the higher one's bound.
struct QualityBound {
  int quality;
  long long bytes;
};
constexpr QualityBound kJpegTileBounds[] = {{50, 5190},  {75, 7024},  {85, 8889},
                                            {90, 17700}, {95, 40937}, {100, 132120}};
constexpr QualityBound kWebpTileBounds[] = {{50, 3480}, {85, 5845}, {100, 30653}};

template <std::size_t N>
long long BoundAt(const QualityBound (&bounds)[N], int quality) {
  for (const QualityBound& bound : bounds) {
    if (quality <= bound.quality) return bound.bytes;
  }
  return bounds[N - 1].bytes;
}

// One web tile's bytes at most. A PNG tile can take its raw pixels (noise
// does not deflate) with its row filters and chunks; JPEG has no alpha;
// WebP's alpha adds its own plane.
long long WebTileBound(const BuildOptions& options, int bands) {
  const long long pixels = static_cast<long long>(kWebTileSize) * kWebTileSize;
  switch (options.tileFormat) {
    case TileFormat::kPng:
      return pixels * bands + kWebTileSize + 1024;
    case TileFormat::kJpeg:
      return BoundAt(kJpegTileBounds, options.tileQuality);
    case TileFormat::kWebp:
      return BoundAt(kWebpTileBounds, options.tileQuality) * bands / 3;
  }
  return pixels * bands;
}

// Web tiles of one map at its own zoom and, for the first map of a
// pyramid, every smaller one, each tile padded to a whole block.
long long WebTileBytes(long long side, int bands, const BuildOptions& options) {
  const long long tileBytes = WebTileBound(options, bands) + kBlockBytes;
  long long total = 0;
  for (;;) {
    const long long across = CeilDiv(side, kWebTileSize);
    total += across * across * tileBytes;
    if (across <= 1) break;
    side = CeilDiv(side, 2);
  }
  return total;
}

// A stitched PNG or deflated TIFF is at most its raw pixels plus a little
// framing per row or tile; a PNG of tiles that deflate well takes their
// share, with room for tiles the sample missed.
constexpr double kDeflateShareMargin = 1.25;
long long ImageBytes(long long side, int bands, double deflateShare) {
  const double share = std::min(1.0, deflateShare * kDeflateShareMargin);
  return static_cast<long long>(static_cast<double>(side * side * bands) * share) + side * 16 + kBlockBytes;
}

// The tiles sampled for their deflate share, at most.
constexpr std::size_t kSampledTiles = 4;

// One tile's pixels deflated as the PNG writer deflates a slice: each row
// after a filter byte of 0; false when it cannot be read. A row at a time,
// so a sampled tile of 16,384 px costs the build no more than its rows.
bool DeflateTile(const std::filesystem::path& path, int bands, long long* raw, long long* deflated) {
  TgaLayout layout;
  std::string error;
  if (!ReadTgaLayout(path, layout, error)) return false;
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(layout.pixelOffset));
  if (!file) return false;
  z_stream stream{};
  if (deflateInit2(&stream, kPngCompression, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(layout.width) * layout.bands);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.width) * bands + 1);
  std::vector<std::uint8_t> output(64 * 1024);
  long long rowBytes = 0;
  bool ok = true;
  for (int y = 0; y < layout.height && ok; ++y) {
    ok = static_cast<bool>(
        file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
    if (!ok) break;
    std::uint8_t* out = row.data();
    *out++ = 0;
    const std::uint8_t* in = pixels.data();
    for (int x = 0; x < layout.width; ++x, in += layout.bands) {
      for (int b = 0; b < bands; ++b) *out++ = b < layout.bands ? in[b] : 255;
    }
    rowBytes += static_cast<long long>(row.size());
    stream.next_in = row.data();
    stream.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == layout.height ? Z_FINISH : Z_NO_FLUSH;
    int code = Z_OK;
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      code = deflate(&stream, flush);
      if (code == Z_STREAM_ERROR) ok = false;
    } while (ok && (stream.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END)));
  }
  const long long total = static_cast<long long>(stream.total_out);
  deflateEnd(&stream);
  if (!ok || layout.height == 0) return false;
  *raw += rowBytes;
  *deflated += total;
  return true;
}

}  // namespace

double SampledDeflateShare(const std::vector<std::filesystem::path>& tiles, int bands) {
  if (tiles.empty()) return 1.0;
  long long raw = 0, deflated = 0;
  const std::size_t count = std::min(tiles.size(), kSampledTiles);
  for (std::size_t i = 0; i < count; ++i) {
    // Spread from the first tile to the last.
    const std::size_t at = count == 1 ? 0 : i * (tiles.size() - 1) / (count - 1);
    DeflateTile(tiles[at], bands, &raw, &deflated);
  }
  if (raw == 0) return 1.0;
  return std::min(1.0, static_cast<double>(deflated) / static_cast<double>(raw));
}

long long TileJoinCost(int tileSide, int bands) { return kTileFixedBytes + static_cast<long long>(tileSide) * bands; }

long long EstimateMapMemory(const MapShape& map, int threads) {
  const long long tiles = static_cast<long long>(map.cells) * map.cells;
  const long long width = static_cast<long long>(map.cells) * map.tileSide;
  return kBaseBytes + kWriterBytes + kJoiningPipelines * tiles * TileJoinCost(map.tileSide, map.bands) +
         std::max(threads, kFewestStripThreads) * kStripRowsPerThread * width * map.bands;
}

BuildNeeds EstimateBuild(const std::vector<MapShape>& maps, const BuildOptions& options, int threads) {
  BuildNeeds needs;
  for (const MapShape& map : maps) {
    needs.memoryBytes = std::max(needs.memoryBytes, EstimateMapMemory(map, threads));
    const long long side = static_cast<long long>(map.cells) * map.tileSide;
    const bool png = side <= kMaxPngSide || options.bigPng;
    // A TIFF's deflate is not sampled: its raw pixels bound it.
    if (png || options.tiff) needs.diskBytes += ImageBytes(side, map.bands, png ? map.deflateShare : 1.0);
    needs.diskBytes += WebTileBytes(side, map.bands, options);
  }
  // The manifest, the page and Leaflet.
  needs.diskBytes += 1LL << 20;
  return needs;
}

FreeRoomReader g_readFreeRoom = ReadMachineFreeRoom;

std::string SizeText(long long bytes) {
  char text[32];
  if (bytes >= 1000LL * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else if (bytes >= 1000LL * 1000) {
    std::snprintf(text, sizeof text, "%lld MB", CeilDiv(bytes, 1000LL * 1000));
  } else {
    std::snprintf(text, sizeof text, "%lld KB", CeilDiv(bytes, 1000));
  }
  return text;
}

std::string RefusalLine(const BuildNeeds& needs, const FreeRoom& room) {
  if (needs.memoryBytes <= room.memoryBytes && needs.diskBytes <= room.diskBytes) return "";
  return NeedsLine(needs, room);
}

std::string NeedsLine(const BuildNeeds& needs, const FreeRoom& room) {
  return "this build needs about " + SizeText(needs.memoryBytes) + " of memory and " + SizeText(needs.diskBytes) +
         " of disk; " + SizeText(room.memoryBytes) + " of memory and " + SizeText(room.diskBytes) + " of disk are free";
}

}  // namespace vmap
