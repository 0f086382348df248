#pragma once
// What `vantorel-map view --grid --markers` draws over the stitched pixels:
// the cell grid, the capture's outline and the markers, where the web page
// draws them and in its colours. A line's pixel takes its colour by the
// share of the pixel the line covers, as the browser smooths the page's
// lines; a marker's disc takes the pixels whose centres it covers (the
// browser smooths its rim, where the two differ). Their texts (cell
// names, markers' labels, clusters' counts) are view_labels'.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/geometry.h"
#include "mark_style.h"

namespace vmap {

// A box on the screen, in CSS px: [left, right) x [top, bottom).
struct ScreenBox {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  bool Overlaps(const ScreenBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// An RGB image in memory, rows top to bottom.
class RgbCanvas {
 public:
  RgbCanvas(int width, int height, std::vector<std::uint8_t> pixels);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::vector<std::uint8_t> Release() { return std::move(pixels_); }
  // `alpha` of `colour` over the pixels [left, right) x [top, bottom)
  // (screen px) covers, times the share of each pixel it covers.
  void FillRect(double left, double top, double right, double bottom, const std::uint8_t colour[3], double alpha);
  // The same for the pixels whose centres lie farther than `inner` (none
  // when 0) and within `outer` of (cx, cy).
  void FillRing(double cx, double cy, double inner, double outer, const std::uint8_t colour[3], double alpha);
  // The same for a box with round corners of `radius`, each pixel by the
  // share of it inside (4 x 4 samples).
  void FillRoundedBox(const ScreenBox& box, double radius, const std::uint8_t colour[3], double alpha);
  // `alpha` of `colour` over one pixel.
  void Blend(int x, int y, const std::uint8_t colour[3], double alpha);

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

// Where the first level of the pyramid lies on screen: screen px =
// origin + first-level px * scale.
struct ScreenPlacement {
  double originX = 0.0;
  double originY = 0.0;
  double scale = 1.0;
  Affine worldToFirstPixel;
  void ToScreen(double x, double z, double& sx, double& sy) const {
    double u = 0.0, v = 0.0;
    worldToFirstPixel.Apply(x, z, u, v);
    sx = originX + u * scale;
    sy = originY + v * scale;
  }
};

struct GridShape {
  WorldBounds bounds;
  int cells = 0;
  double cellSize = 0.0;
  double firstCellX = 0.0;  // centre of row 0, column 0
  double firstCellZ = 0.0;
};

// The share of the pixel (x, y) inside a box with round corners.
double RoundedBoxShare(const ScreenBox& box, double radius, int x, int y);

struct ViewMarker {
  double x = 0.0;
  double z = 0.0;
  // The page's colour for a marker without one.
  std::uint8_t colour[3] = {mark_style::kMarkerColour[0], mark_style::kMarkerColour[1], mark_style::kMarkerColour[2]};
  std::string label;
};

// "#rgb" or "#rrggbb" as the page accepts them; false for anything else.
bool ParseMarkerColour(const std::string& text, std::uint8_t colour[3]);

void DrawGrid(RgbCanvas& canvas, const ScreenPlacement& place, const GridShape& grid);

class TextPainter;

// `gathered`: below the page's last zoom markers that share a 64-px cell of
// the screen are one circle, as the page draws them. With `text`, the
// markers' labels and the clusters' counts too. Returns the boxes the page
// keeps cell names clear of: every dot, label and cluster placed.
std::vector<ScreenBox> DrawMarkers(RgbCanvas& canvas, const ScreenPlacement& place,
                                   const std::vector<ViewMarker>& markers, bool gathered, TextPainter* text);

}  // namespace vmap
