#pragma once
// map.json: for every map folder, its stitched image and how world positions
// map to its pixels; for every pyramid, its maps and web tiles. map.js holds
// the same object for the web page, which cannot fetch files from file://.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/geometry.h"
#include "page/markers.h"
#include "page/tile_format.h"

namespace vmap {

struct ManifestMap {
  std::string name;
  std::optional<std::string> image;  // file in OUT, none when too wide
  long long width = 0;
  long long height = 0;
  MapGeometry geometry;
  bool fromRun = false;
  std::string request;
  int pyramid = 0;
  int level = 0;
  int levels = 1;
  std::vector<std::string> missingTiles;
  std::string captured;  // run.txt's (else info.txt's) time, ISO 8601 UTC
};

struct ManifestPyramid {
  std::vector<std::string> maps;  // coarsest first
  std::string request;
  std::string tiles;  // folder of the web tiles, relative to OUT
  int minZoom = 0;
  int maxZoom = 0;
};

struct Manifest {
  std::string level;  // the game level's name: the capture's level folder
  std::vector<ManifestMap> maps;
  std::vector<ManifestPyramid> pyramids;
  int tileSize = 256;
  TileFormat tileFormat = kDefaultTileFormat;
  int tileQuality = kDefaultTileQuality;
  std::vector<Marker> markers;
};

nlohmann::json ManifestToJson(const Manifest& manifest);
std::string ManifestScript(const nlohmann::json& json);  // map.js

// Reads one map's transform back, as a user of map.json would.
bool ReadTransform(const nlohmann::json& map, const char* key, Affine& affine);

}  // namespace vmap
