#include "build_estimate.h"

#include <algorithm>
#include <cstdio>

namespace vmap {
namespace {

// The coefficients come from peak resident sizes (/usr/bin/time -f %M) of
// `vantorel-map build -q` with two libvips threads on captures of
// bench/map_bench_capture: 8, 16 and 32 cells of 256 px took 51, 70 and 131
// MB; 4 and 8 cells of 1024 px 63 and 88 MB. Each term is rounded up so the
// formula lies above every one of them (by 5 to 20 %).
constexpr long long kBaseBytes = 40LL << 20;  // libvips, GLib, the tool
// A tile's image, region and read sequence in one joining pipeline, beside
// its reader's row buffer.
constexpr long long kTileFixedBytes = 32LL << 10;
// Rows of the stitched image's width each worker thread holds: the web
// tiles' strips at each zoom and the PNG or TIFF writer's.
constexpr long long kStripRowsPerThread = 1024;
// The two pipelines that join a map's tiles at once: its image and its web
// tiles.
constexpr int kJoiningPipelines = 2;

// The disk an output file takes beyond its bytes: the last block.
constexpr long long kBlockBytes = 4096;

long long CeilDiv(long long a, long long b) { return (a + b - 1) / b; }

// Web tiles of one map at its own zoom and, for the first map of a
// pyramid, every smaller one: raw pixels are the upper bound of any of the
// tile formats, each tile padded to a whole block.
long long WebTileBytes(long long side, int bands) {
  const long long tileBytes = static_cast<long long>(kWebTileSize) * kWebTileSize * bands + kBlockBytes;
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
// framing per row or tile.
long long ImageBytes(long long side, int bands) { return side * side * bands + side * 16 + kBlockBytes; }

}  // namespace

long long TileJoinCost(int tileSide, int bands) { return kTileFixedBytes + static_cast<long long>(tileSide) * bands; }

long long EstimateMapMemory(const MapShape& map, int threads) {
  const long long tiles = static_cast<long long>(map.cells) * map.cells;
  const long long width = static_cast<long long>(map.cells) * map.tileSide;
  return kBaseBytes + kJoiningPipelines * tiles * TileJoinCost(map.tileSide, map.bands) +
         std::max(threads, 1) * kStripRowsPerThread * width * map.bands;
}

BuildNeeds EstimateBuild(const std::vector<MapShape>& maps, const BuildOptions& options, int threads) {
  BuildNeeds needs;
  for (const MapShape& map : maps) {
    needs.memoryBytes = std::max(needs.memoryBytes, EstimateMapMemory(map, threads));
    const long long side = static_cast<long long>(map.cells) * map.tileSide;
    if (side <= kMaxPngSide || options.bigPng || options.tiff) needs.diskBytes += ImageBytes(side, map.bands);
    needs.diskBytes += WebTileBytes(side, map.bands);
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
  return "this build needs about " + SizeText(needs.memoryBytes) + " of memory and " + SizeText(needs.diskBytes) +
         " of disk; " + SizeText(room.memoryBytes) + " of memory and " + SizeText(room.diskBytes) + " of disk are free";
}

}  // namespace vmap
