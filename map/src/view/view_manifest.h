#pragma once
// What `vantorel-map view` reads of OUT's map.json: the levels of the
// capture a link names, with their images, transforms and grids, and the
// markers as the page takes them.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/geometry.h"
#include "view/view_overlay.h"

namespace vmap {

struct ViewLevel {
  std::string image;  // the stitched PNG, in OUT
  long long width = 0;
  long long height = 0;
  Affine worldToPixel;
  GridShape grid;  // read only when the grid is drawn
};

// The levels of the capture whose first map is the one a link names,
// coarsest first, and its zooms.
struct ViewPyramid {
  std::vector<ViewLevel> levels;
  int minZoom = 0;
  int maxZoom = 0;
};

// False with `error` in one line when map.json lacks what the view needs:
// its pyramids and maps, a level's stitched image, size and transform, and
// with `grid` its bounds and cells. No levels is not an error here.
bool ReadViewPyramid(const nlohmann::json& manifest, const std::string& firstMap, bool grid, ViewPyramid& pyramid,
                     std::string& error);

// The manifest's markers as the page takes them: one without a numeric x
// and z is left out, a colour it would not use is the default, a label
// that is not text is none.
std::vector<ViewMarker> ReadViewMarkers(const nlohmann::json& manifest);

}  // namespace vmap
