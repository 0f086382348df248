#pragma once
// The view's pixels: the screen pixel (i, j) shows the stitched pixel that
// holds the world point at its centre, on the level the page shows at the
// link's zoom; outside the image, the page's grey. The page's grid and
// markers are drawn over it when asked (view_overlay.h, view_labels.h).
#include <filesystem>
#include <string>
#include <vector>

#include "view/view_manifest.h"
#include "view/view_overlay.h"
#include "view/view_place.h"

namespace vmap {

struct ViewDrawing {
  int width = 1280;
  int height = 800;
  bool grid = false;
  bool markers = false;
};

// Draws the view of `place` from the stitched images in `out`, with
// `markers` when the drawing has them, and writes it to `output` as a PNG
// (beside it first, then renamed, so no half file is left). `pyramid` holds
// at least one level. Empty, or the failure in one line.
std::string WriteView(const std::filesystem::path& out, const ViewPyramid& pyramid, const ViewPlace& place,
                      const ViewDrawing& drawing, const std::vector<ViewMarker>& markers,
                      const std::filesystem::path& output);

}  // namespace vmap
