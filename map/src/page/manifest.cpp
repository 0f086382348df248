/*
 * Turns a Manifest into the JSON object written as map.json, wraps that object as the script
 * map.js, and reads one map's transform back out of it. Each map entry holds its geometry, both
 * affine directions and its world bounds. Empty strings and absent images are written as JSON
 * null, and pyramids are written with their position as an index.
 */
#include "page/manifest.h"

#include "capture/own_build.h"

namespace vmap {

nlohmann::json ManifestToJson(const Manifest& manifest) {
  nlohmann::json maps = nlohmann::json::array();
  for (const ManifestMap& map : manifest.maps) {
    // The inverse is computed here, so readers get pixelToWorld ready made instead of inverting
    // worldToPixel.
    const Affine toPixel = map.geometry.WorldToPixel();
    const WorldBounds bounds = map.geometry.Bounds();
    // An absent image, an empty request and an empty capture time become null rather than "", so a
    // reader tests for null. "source" names the file the geometry came from.
    nlohmann::json entry = {
        {"name", map.name},
        {"image", map.image ? nlohmann::json(*map.image) : nlohmann::json(nullptr)},
        {"width", map.width},
        {"height", map.height},
        {"cells", map.geometry.cells},
        {"cellSize", map.geometry.cellSize},
        {"tileSide", map.geometry.tileSide},
        {"pyramid", {{"index", map.pyramid}, {"level", map.level}, {"levels", map.levels}}},
        {"worldToPixel", toPixel.m},
        {"pixelToWorld", toPixel.Inverse().m},
        {"bounds", {{"minX", bounds.minX}, {"maxX", bounds.maxX}, {"minZ", bounds.minZ}, {"maxZ", bounds.maxZ}}},
        {"firstCell", {{"x", map.geometry.firstCellX}, {"z", map.geometry.firstCellZ}}},
        {"source", map.fromRun ? "run.txt" : "info.txt"},
        {"request", map.request.empty() ? nlohmann::json(nullptr) : nlohmann::json(map.request)},
        {"missingTiles", map.missingTiles},
        {"captured", map.captured.empty() ? nlohmann::json(nullptr) : nlohmann::json(map.captured)},
    };
    maps.push_back(entry);
  }
  nlohmann::json pyramids = nlohmann::json::array();
  // The pyramid's position in the list is written as its "index", the number a map's "pyramid"
  // field refers to.
  for (std::size_t i = 0; i < manifest.pyramids.size(); ++i) {
    const ManifestPyramid& pyramid = manifest.pyramids[i];
    pyramids.push_back(
        {{"index", i},
         {"maps", pyramid.maps},
         {"request", pyramid.request.empty() ? nlohmann::json(nullptr) : nlohmann::json(pyramid.request)},
         {"tiles", pyramid.tiles},
         {"minZoom", pyramid.minZoom},
         {"maxZoom", pyramid.maxZoom}});
  }
  nlohmann::json markers = nlohmann::json::array();
  for (const Marker& marker : manifest.markers) {
    nlohmann::json entry = {{"x", marker.x}, {"z", marker.z}, {"label", marker.label}};
    // Kind and color are left out when empty, rather than written as null.
    if (!marker.kind.empty()) entry["kind"] = marker.kind;
    if (!marker.color.empty()) entry["color"] = marker.color;
    markers.push_back(entry);
  }
  // tileQuality is null for PNG tiles and the number for every other format.
  return {{"generator", kGeneratorName},
          {"level", manifest.level.empty() ? nlohmann::json(nullptr) : nlohmann::json(manifest.level)},
          {"pixelOrigin", "top-left corner of the image; pixel (i, j) covers [i, i+1) x [j, j+1)"},
          {"webTileSize", manifest.tileSize},
          {"tileFormat", TileFormatName(manifest.tileFormat)},
          {"tileExtension", TileExtension(manifest.tileFormat)},
          {"tileQuality",
           manifest.tileFormat == TileFormat::kPng ? nlohmann::json(nullptr) : nlohmann::json(manifest.tileQuality)},
          {"maps", maps},
          {"pyramids", pyramids},
          {"markers", markers}};
}

// Assigns the object to a global, so a page can load it with a script tag.
std::string ManifestScript(const nlohmann::json& json) {
  // JSON is a JavaScript expression; dump escapes nothing a script file
  // needs escaped.
  return "window.VANTOREL_MAP = " + json.dump() + ";\n";
}

// Needs exactly six numbers. On a non-number it returns false, and `affine` may already hold the
// entries before it.
bool ReadTransform(const nlohmann::json& map, const char* key, Affine& affine) {
  const auto found = map.find(key);
  if (found == map.end() || !found->is_array() || found->size() != 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!(*found)[i].is_number()) return false;
    affine.m[i] = (*found)[i].get<double>();
  }
  return true;
}

}  // namespace vmap
