/*
 * Draws the view a web map link shows into a PNG. The hash gives the map, position and zoom; OUT's
 * map.json gives the pyramid of the capture whose first map the hash names; WriteView draws from
 * the stitched images, with the grid and markers when asked. Every failure goes through fail,
 * which prints one stderr line and returns 1.
 */
#include "commands/view.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "view/view_image.h"
#include "view/view_manifest.h"
#include "view/view_overlay.h"
#include "view/view_place.h"

namespace vmap {

int RunView(const ViewOptions& options) {
  const auto fail = [](const std::string& line) {
    std::fprintf(stderr, "vantorel-map: view: %s\n", line.c_str());
    return 1;
  };
  ViewPlace place;
  std::string error;
  if (!ParseViewHash(options.hash, place, error)) return fail(error);

  std::ifstream file(options.out / "map.json", std::ios::binary);
  if (!file) return fail((options.out / "map.json").string() + " cannot be read: is OUT a folder vantorel-map built?");
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(file);
  } catch (const nlohmann::json::exception& parseError) {
    return fail((options.out / "map.json").string() + " is not valid JSON: rebuild with vantorel-map build");
  }
  ViewPyramid pyramid;
  // An empty pyramid with no error means no capture in map.json starts with that map.
  if (!ReadViewPyramid(manifest, place.map, options.grid, pyramid, error)) return fail(error);
  if (pyramid.levels.empty()) return fail("map.json has no capture whose first map is " + place.map);
  // The page's zooms run from minZoom up to kMaxZoomMagnitude above it; a zoom outside that range
  // has no level to draw from.
  if (place.zoom < pyramid.minZoom || place.zoom > pyramid.minZoom + kMaxZoomMagnitude) {
    return fail("zoom " + std::to_string(place.zoom) + " is below the map's smallest, " +
                std::to_string(pyramid.minZoom));
  }
  const ViewDrawing drawing{options.width, options.height, options.grid, options.markers};
  const std::vector<ViewMarker> markers = options.markers ? ReadViewMarkers(manifest) : std::vector<ViewMarker>();
  if (const std::string failure = WriteView(options.out, pyramid, place, drawing, markers, options.output);
      !failure.empty()) {
    return fail(failure);
  }
  return 0;
}

}  // namespace vmap
