#pragma once
// What a build will need, known from the capture's headers before any work:
// its peak memory and the disk its outputs take, against what is free.
#include <filesystem>
#include <string>
#include <vector>

#include "build/build_options.h"
#include "platform/free_room.h"

namespace vmap {

// One map folder as the build sees it.
struct MapShape {
  int cells = 0;     // per side
  int tileSide = 0;  // px
  int bands = 3;     // 4 when alpha is kept or a tile is missing
  // The stitched PNG's bytes over its raw pixels' (SampledDeflateShare);
  // 1 when not known.
  double deflateShare = 1.0;
};

// The share of their raw bytes that a few of the map's tiles, spread over
// its grid, take deflated as the PNG writer deflates (rows unfiltered, at
// kPngCompression), in `bands` bands; 1 when none can be read.
double SampledDeflateShare(const std::vector<std::filesystem::path>& tiles, int bands);

struct BuildNeeds {
  long long memoryBytes = 0;
  long long diskBytes = 0;
};

// Peak memory: the maps are built one after the other, so the largest one
// counts; disk: every map's stitched image and web tiles, summed.
BuildNeeds EstimateBuild(const std::vector<MapShape>& maps, const BuildOptions& options, int threads);

// The memory the build of one map needs: a fixed base, the cost of each tile
// held open by the two pipelines that join them at once, and libvips' strip
// buffers, which span the stitched image's width, per worker thread.
long long EstimateMapMemory(const MapShape& map, int threads);

// Cost of one tile held open in one joining pipeline, in bytes.
long long TileJoinCost(int tileSide, int bands);

// The build reads the machine's free room (ReadMachineFreeRoom) through this
// pointer so tests can stand in for the machine.
using FreeRoomReader = bool (*)(const std::filesystem::path& folder, FreeRoom& room, std::string& error);
extern FreeRoomReader g_readFreeRoom;

// "1.0 GB", "512 MB", "12 KB": decimal units, as df -H and free --si say.
std::string SizeText(long long bytes);

// Empty when the build fits; else the one line that says both needs and
// both free amounts.
std::string RefusalLine(const BuildNeeds& needs, const FreeRoom& room);
// That line whether or not the build fits, for the progress.
std::string NeedsLine(const BuildNeeds& needs, const FreeRoom& room);

}  // namespace vmap
