/*
 * Reads, from map.json, the pyramid whose first map a link names, and the markers. ReadViewPyramid
 * takes each pyramid entry whose maps list starts with firstMap and copies its zooms. For each
 * name in that list it looks up the object of that name in maps and reads its image, size and
 * worldToPixel, plus its grid through ReadGrid when asked. The first map lacking one of these ends
 * the read with a one-line error. ReadViewMarkers keeps each marker object with finite numeric x
 * and z.
 */
#include "view/view_manifest.h"

#include <cmath>

#include "page/manifest.h"

namespace vmap {
namespace {

// Grids the page would draw: a few thousand cells a side at most.
constexpr int kMostCells = 100000;

// False unless bounds has four finite numbers, cells is an integer in 1..kMostCells, cellSize is
// finite and above 0, firstCell has finite numeric x and z, and each minimum is below its maximum.
// Fields are written as they are read, so on false grid may hold part of them.
bool ReadGrid(const nlohmann::json& map, GridShape& grid) {
  const auto bounds = map.find("bounds");
  if (bounds == map.end() || !bounds->is_object()) return false;
  double* const sides[] = {&grid.bounds.minX, &grid.bounds.maxX, &grid.bounds.minZ, &grid.bounds.maxZ};
  const char* const names[] = {"minX", "maxX", "minZ", "maxZ"};
  for (int i = 0; i < 4; ++i) {
    const auto value = bounds->find(names[i]);
    if (value == bounds->end() || !value->is_number() || !std::isfinite(value->get<double>())) return false;
    *sides[i] = value->get<double>();
  }
  const auto cells = map.find("cells");
  const auto cellSize = map.find("cellSize");
  if (cells == map.end() || !cells->is_number_integer() || cellSize == map.end() || !cellSize->is_number())
    return false;
  const auto firstCell = map.find("firstCell");
  if (firstCell == map.end() || !firstCell->is_object()) return false;
  const auto firstX = firstCell->find("x");
  const auto firstZ = firstCell->find("z");
  if (firstX == firstCell->end() || !firstX->is_number() || firstZ == firstCell->end() || !firstZ->is_number()) {
    return false;
  }
  grid.firstCellX = firstX->get<double>();
  grid.firstCellZ = firstZ->get<double>();
  grid.cells = cells->get<int>();
  grid.cellSize = cellSize->get<double>();
  return std::isfinite(grid.firstCellX) && std::isfinite(grid.firstCellZ) && grid.cells >= 1 &&
         grid.cells <= kMostCells && std::isfinite(grid.cellSize) && grid.cellSize > 0.0 &&
         grid.bounds.minX < grid.bounds.maxX && grid.bounds.minZ < grid.bounds.maxZ;
}

}  // namespace

bool ReadViewPyramid(const nlohmann::json& manifest, const std::string& firstMap, bool grid, ViewPyramid& pyramid,
                     std::string& error) {
  const auto& pyramids = manifest.find("pyramids");
  const auto& maps = manifest.find("maps");
  if (pyramids == manifest.end() || !pyramids->is_array() || maps == manifest.end() || !maps->is_array()) {
    error = "map.json has no pyramids or maps: rebuild with vantorel-map build";
    return false;
  }
  // An entry that is not an object, or whose maps list is missing, empty or does not start with
  // firstMap, is skipped.
  for (const auto& entry : *pyramids) {
    if (!entry.is_object() || !entry.contains("maps") || !entry["maps"].is_array() || entry["maps"].empty() ||
        entry["maps"][0] != firstMap) {
      continue;
    }
    // A missing zoom is read as 0.
    pyramid.minZoom = entry.value("minZoom", 0);
    pyramid.maxZoom = entry.value("maxZoom", 0);
    // Levels follow the entry's list order. A name with no object of that name in maps adds no
    // level.
    for (const auto& name : entry["maps"]) {
      for (const auto& map : *maps) {
        if (!map.is_object() || map.value("name", "") != name) continue;
        ViewLevel level;
        if (!map.contains("image") || !map["image"].is_string()) {
          error = name.get<std::string>() + " has no stitched PNG in OUT (wider than a PNG may be)";
          return false;
        }
        level.image = map["image"];
        // A missing size is 0, which the check below turns into an error.
        level.width = map.value("width", 0LL);
        level.height = map.value("height", 0LL);
        if (!ReadTransform(map, "worldToPixel", level.worldToPixel) || level.width <= 0 || level.height <= 0) {
          error = name.get<std::string>() + " in map.json has no size or worldToPixel: rebuild it";
          return false;
        }
        if (grid && !ReadGrid(map, level.grid)) {
          error = name.get<std::string>() +
                  " in map.json has no bounds, cells, cellSize or firstCell for --grid: rebuild it";
          return false;
        }
        pyramid.levels.push_back(level);
      }
    }
  }
  return true;
}

std::vector<ViewMarker> ReadViewMarkers(const nlohmann::json& manifest) {
  std::vector<ViewMarker> markers;
  const auto list = manifest.find("markers");
  if (list == manifest.end() || !list->is_array()) return markers;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    const auto x = item.find("x");
    const auto z = item.find("z");
    if (x == item.end() || z == item.end() || !x->is_number() || !z->is_number()) continue;
    ViewMarker marker;
    marker.x = x->get<double>();
    marker.z = z->get<double>();
    // A marker with non-finite coordinates is dropped like one without numbers.
    if (!std::isfinite(marker.x) || !std::isfinite(marker.z)) continue;
    const auto colour = item.find("color");
    // A colour ParseMarkerColour rejects leaves the marker's colour as a ViewMarker starts with
    // it.
    if (colour != item.end() && colour->is_string()) ParseMarkerColour(colour->get<std::string>(), marker.colour);
    const auto label = item.find("label");
    if (label != item.end() && label->is_string()) marker.label = label->get<std::string>();
    markers.push_back(marker);
  }
  return markers;
}

}  // namespace vmap
