#pragma once
// `vantorel-map view OUT '#map=..&x=..&z=..&zoom=..' --size WxH -o view.png`:
// the view a link of the web map shows, drawn from OUT's stitched images at
// any size. The screen pixel (i, j) shows the stitched pixel that holds the
// world point at its centre, as the page does at a whole zoom, on the level
// the page shows at that zoom; outside the image, the page's grey. With
// --grid and --markers the page's grid and markers are drawn over it
// (view/view_overlay.h), with their texts (view/view_labels.h).
#include <filesystem>
#include <string>

namespace vmap {

struct ViewOptions {
  std::filesystem::path out;  // a folder `build` wrote
  std::string hash;           // the page's address after '#'
  int width = 1280;
  int height = 800;
  std::filesystem::path output;  // PNG
  bool grid = false;             // the cell grid, its cells' names and the capture's outline, as the page's "grid"
  bool markers = false;          // map.json's markers, their labels and clusters' counts, as the page draws them
};

// Writes the PNG; 0, or 1 with one line on stderr naming what failed.
int RunView(const ViewOptions& options);

}  // namespace vmap
