/*
 * Draws the page's marks onto an RGB canvas of 3 bytes a pixel. RgbCanvas blends a colour into
 * single pixels. Its rectangle and rounded-box fills weigh alpha by how much of each pixel the
 * shape covers, and rings test each pixel's centre. DrawGrid maps the grid's world lines and
 * outline to screen and fills them as thin rectangles. DrawMarkers culls markers to the view,
 * optionally gathers them into screen cells, draws clusters and then lone dots with their labels,
 * and returns every box it drew for DrawCellNames to avoid.
 */
#include "view/view_overlay.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "mark_style.h"
#include "view/view_labels.h"

namespace vmap {
namespace {

// The marks as the page draws them, from the one file both read
// (map/web/src/mark_style.json): grid lines and the capture's outline; a
// marker a dot of its colour in a white ring, its box's corner at the
// rounded point - boxFromAnchor; a cluster a circle in a white ring.
constexpr const std::uint8_t* kGridColour = mark_style::kGridColour;
constexpr const std::uint8_t* kOutline = mark_style::kOutlineColour;
constexpr const std::uint8_t* kDotRingColour = mark_style::kMarkerRingColour;
constexpr const std::uint8_t* kCluster = mark_style::kClusterColour;
constexpr const std::uint8_t* kClusterRingColour = mark_style::kClusterRingColour;
constexpr double kGridAlpha = mark_style::kGridOpacity;
constexpr double kGridWeight = mark_style::kGridWeight;
constexpr double kOutlineWeight = mark_style::kOutlineWeight;
// The dot's box: the dot and its ring each side, from boxFromAnchor px
// before the anchor.
constexpr double kDotBoxFromAnchor = mark_style::kMarkerBoxFromAnchor;
// The dot's box spans the dot plus its ring on both sides.
constexpr double kDotBoxSide = mark_style::kMarkerDot + 2 * mark_style::kMarkerRing;
constexpr double kDotOuterRadius = kDotBoxSide / 2;
constexpr double kDotInnerRadius = mark_style::kMarkerDot / 2;
// The box starts boxFromAnchor px before the anchor, and the centre lies half a side into it.
constexpr double kDotCentreFromAnchor = kDotOuterRadius - kDotBoxFromAnchor;
constexpr double kClusterRadius = mark_style::kClusterSize / 2;
constexpr double kClusterRing = mark_style::kClusterRing;
constexpr double kClusterAlpha = mark_style::kClusterOpacity;
constexpr double kClusterCellPx = mark_style::kClusterCellPx;

// First and one-past-last pixel whose centre lies in [from, to): the
// pixels a disc may reach.
std::pair<int, int> PixelSpan(double from, double to, int size) {
  const double first = std::ceil(from - 0.5);
  const double end = std::ceil(to - 0.5);
  return {static_cast<int>(std::clamp(first, 0.0, static_cast<double>(size))),
          static_cast<int>(std::clamp(end, 0.0, static_cast<double>(size)))};
}

// -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A line of `weight` between two screen points on one axis.
void DrawStraightLine(RgbCanvas& canvas, double x0, double y0, double x1, double y1, double weight,
                      const std::uint8_t colour[3], double alpha) {
  // Only axis-aligned lines: equal x means vertical, and any other pair is drawn horizontal at y0.
  const double half = weight / 2.0;
  if (x0 == x1) {
    canvas.FillRect(x0 - half, std::min(y0, y1), x0 + half, std::max(y0, y1), colour, alpha);
  } else {
    canvas.FillRect(std::min(x0, x1), y0 - half, std::max(x0, x1), y0 + half, colour, alpha);
  }
}

}  // namespace

RgbCanvas::RgbCanvas(int width, int height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

// x and y must lie on the canvas; callers clamp first. Example: alpha 0.5 of 255 over 0 gives
// lround(127.5) = 128.
void RgbCanvas::Blend(int x, int y, const std::uint8_t colour[3], double alpha) {
  std::uint8_t* pixel = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  for (int band = 0; band < 3; ++band) {
    pixel[band] = static_cast<std::uint8_t>(std::lround(alpha * colour[band] + (1.0 - alpha) * pixel[band]));
  }
}

void RgbCanvas::FillRect(double left, double top, double right, double bottom, const std::uint8_t colour[3],
                         double alpha) {
  // The length of [from, to) inside pixel [pixel, pixel + 1), or 0. A rectangle from 1.25 to 2.5
  // covers pixel 1 by 0.75 and pixel 2 by 0.5.
  const auto overlap = [](double from, double to, int pixel) {
    return std::max(0.0, std::min(to, pixel + 1.0) - std::max(from, static_cast<double>(pixel)));
  };
  // Edges are widened to whole pixels and clamped to the canvas, so partly covered pixels are
  // visited and Blend stays in range.
  const int x0 = static_cast<int>(std::clamp(std::floor(left), 0.0, static_cast<double>(width_)));
  const int x1 = static_cast<int>(std::clamp(std::ceil(right), 0.0, static_cast<double>(width_)));
  const int y0 = static_cast<int>(std::clamp(std::floor(top), 0.0, static_cast<double>(height_)));
  const int y1 = static_cast<int>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(height_)));
  for (int y = y0; y < y1; ++y) {
    const double down = overlap(top, bottom, y);
    for (int x = x0; x < x1; ++x) {
      const double covered = down * overlap(left, right, x);
      if (covered > 0.0) Blend(x, y, colour, alpha * covered);
    }
  }
}

void RgbCanvas::FillRing(double cx, double cy, double inner, double outer, const std::uint8_t colour[3], double alpha) {
  // The extra pixel on the far side only widens the span; the distance test below decides each
  // pixel.
  const auto [x0, x1] = PixelSpan(cx - outer, cx + outer + 1.0, width_);
  const auto [y0, y1] = PixelSpan(cy - outer, cy + outer + 1.0, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // An inner radius of 0 or less fills a disc. Otherwise a centre exactly on the inner edge
      // belongs to the inner part, so the dot and its ring do not both paint it.
      if (distance <= outer && (inner <= 0.0 || distance > inner)) Blend(x, y, colour, alpha);
    }
  }
}

// The share of pixel (x, y) inside the box with round corners, from 4 × 4 samples, in steps of
// 1/16. The radius is capped at half of either side.
double RoundedBoxShare(const ScreenBox& box, double radius, int x, int y) {
  const double r = std::max(0.0, std::min({radius, (box.right - box.left) / 2.0, (box.bottom - box.top) / 2.0}));
  int inside = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const double px = x + (i + 0.5) / 4.0;
      const double py = y + (j + 0.5) / 4.0;
      if (px < box.left || px >= box.right || py < box.top || py >= box.bottom) continue;
      // In a corner's square, inside its quarter circle.
      const double cx = std::clamp(px, box.left + r, box.right - r);
      const double cy = std::clamp(py, box.top + r, box.bottom - r);
      if (std::hypot(px - cx, py - cy) <= r) ++inside;
    }
  }
  return inside / 16.0;
}

void RgbCanvas::FillRoundedBox(const ScreenBox& box, double radius, const std::uint8_t colour[3], double alpha) {
  const int x0 = static_cast<int>(std::clamp(std::floor(box.left), 0.0, static_cast<double>(width_)));
  const int x1 = static_cast<int>(std::clamp(std::ceil(box.right), 0.0, static_cast<double>(width_)));
  const int y0 = static_cast<int>(std::clamp(std::floor(box.top), 0.0, static_cast<double>(height_)));
  const int y1 = static_cast<int>(std::clamp(std::ceil(box.bottom), 0.0, static_cast<double>(height_)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double share = RoundedBoxShare(box, radius, x, y);
      if (share > 0.0) Blend(x, y, colour, alpha * share);
    }
  }
}

// Accepts "#rgb" and "#rrggbb" only. A short digit times 17 doubles it, so 'a' gives 170, the same
// as "aa". On false, colour is left as it was.
bool ParseMarkerColour(const std::string& text, std::uint8_t colour[3]) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (HexDigit(text[i]) < 0) return false;
  }
  for (int band = 0; band < 3; ++band) {
    colour[band] = text.size() == 4
                       ? static_cast<std::uint8_t>(HexDigit(text[1 + band]) * 17)
                       : static_cast<std::uint8_t>(HexDigit(text[1 + 2 * band]) * 16 + HexDigit(text[2 + 2 * band]));
  }
  return true;
}

void DrawGrid(RgbCanvas& canvas, const ScreenPlacement& place, const GridShape& grid) {
  const WorldBounds& b = grid.bounds;
  const auto line = [&](double xa, double za, double xb, double zb, double weight, const std::uint8_t colour[3],
                        double alpha) {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    place.ToScreen(xa, za, x0, y0);
    place.ToScreen(xb, zb, x1, y1);
    DrawStraightLine(canvas, x0, y0, x1, y1, weight, colour, alpha);
  };
  // Inner lines only, at minX/minZ plus whole cells; the outline below draws the bounds' edges.
  for (int i = 1; i < grid.cells; ++i) {
    const double x = b.minX + i * grid.cellSize;
    const double z = b.minZ + i * grid.cellSize;
    line(x, b.minZ, x, b.maxZ, kGridWeight, kGridColour, kGridAlpha);
    line(b.minX, z, b.maxX, z, kGridWeight, kGridColour, kGridAlpha);
  }
  // The outline's corners are joined: each side reaches half a weight past.
  const double half = kOutlineWeight / 2.0;
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  place.ToScreen(b.minX, b.minZ, left, top);
  place.ToScreen(b.maxX, b.maxZ, right, bottom);
  // The transform may flip an axis, so the screen corners are sorted before the sides are drawn.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  canvas.FillRect(left - half, top - half, right + half, top + half, kOutline, 1.0);
  canvas.FillRect(left - half, bottom - half, right + half, bottom + half, kOutline, 1.0);
  canvas.FillRect(left - half, top + half, left + half, bottom - half, kOutline, 1.0);
  canvas.FillRect(right - half, top + half, right + half, bottom - half, kOutline, 1.0);
}

std::vector<ScreenBox> DrawMarkers(RgbCanvas& canvas, const ScreenPlacement& place,
                                   const std::vector<ViewMarker>& markers, bool gathered, TextPainter* text) {
  struct Cell {
    std::vector<const ViewMarker*> markers;
    double sumX = 0.0;
    double sumY = 0.0;
  };
  // In the order the page meets them: a cell where its first marker is,
  // clusters before lone markers.
  std::vector<Cell> cells;
  std::unordered_map<long long, std::size_t> cellAt;
  std::vector<const ViewMarker*> alone;
  std::vector<ScreenBox> taken;
  const double w = canvas.Width();
  const double h = canvas.Height();
  for (const ViewMarker& marker : markers) {
    double sx = 0.0, sy = 0.0;
    place.ToScreen(marker.x, marker.z, sx, sy);
    // Markers beyond the view by more than a cluster cell are culled. Those just outside still
    // count towards a cluster near the edge.
    if (sx < -kClusterCellPx || sy < -kClusterCellPx || sx > w + kClusterCellPx || sy > h + kClusterCellPx) continue;
    if (!gathered) {
      alone.push_back(&marker);
      continue;
    }
    // The view is at most 16384 px a side: a cell's column and row fit.
    const long long key = static_cast<long long>(std::floor(sx / kClusterCellPx)) * 65536 +
                          static_cast<long long>(std::floor(sy / kClusterCellPx));
    const auto found = cellAt.emplace(key, cells.size());
    // A new key opens a cell at the end, so cells keep the order of their first markers.
    if (found.second) cells.emplace_back();
    Cell& cell = cells[found.first->second];
    cell.markers.push_back(&marker);
    cell.sumX += sx;
    cell.sumY += sy;
  }
  for (const Cell& cell : cells) {
    // A cell with one marker is drawn as a lone dot, after all clusters.
    if (cell.markers.size() == 1) {
      alone.push_back(cell.markers[0]);
      continue;
    }
    const double count = static_cast<double>(cell.markers.size());
    // A cluster sits at the rounded mean of its markers' screen points.
    const double cx = std::round(cell.sumX / count);
    const double cy = std::round(cell.sumY / count);
    canvas.FillRing(cx, cy, 0.0, kClusterRadius - kClusterRing, kCluster, kClusterAlpha);
    canvas.FillRing(cx, cy, kClusterRadius - kClusterRing, kClusterRadius, kClusterRingColour, 1.0);
    const ScreenBox box{cx - kClusterRadius, cy - kClusterRadius, cx + kClusterRadius, cy + kClusterRadius};
    taken.push_back(box);
    if (text != nullptr) {
      const std::size_t n = cell.markers.size();
      // From 10000 markers on, the count is shown in rounded thousands: 12500 gives floor(12.5 +
      // 0.5) = 13, shown as "13k".
      const std::string shown =
          n >= 10000 ? std::to_string(static_cast<long long>(std::floor(n / 1000.0 + 0.5))) + "k" : std::to_string(n);
      DrawTextBox(canvas, *text, kClusterCountStyle, box, shown, false);
    }
  }
  for (const ViewMarker* marker : alone) {
    double sx = 0.0, sy = 0.0;
    place.ToScreen(marker->x, marker->z, sx, sy);
    const double ax = std::round(sx);
    const double ay = std::round(sy);
    // The dot is drawn ring first, then the colour disc inside it.
    const double cx = ax + kDotCentreFromAnchor;
    const double cy = ay + kDotCentreFromAnchor;
    canvas.FillRing(cx, cy, kDotInnerRadius, kDotOuterRadius, kDotRingColour, 1.0);
    canvas.FillRing(cx, cy, 0.0, kDotInnerRadius, marker->colour, 1.0);
    // The dot's box, from the rounded anchor, is what cell names must keep clear of.
    taken.push_back({ax - kDotBoxFromAnchor, ay - kDotBoxFromAnchor, ax - kDotBoxFromAnchor + kDotBoxSide,
                     ay - kDotBoxFromAnchor + kDotBoxSide});
    if (text == nullptr || !LabelShown(marker->label)) continue;
    const ScreenBox box = MarkerLabelBox(*text, marker->label, ax, ay);
    taken.push_back(box);
    // Its text as the page's innerText gives it: one line each.
    const std::vector<std::string> lines = PreLineLines(marker->label);
    std::string inner;
    // The lines are joined with '\n' so that DrawTextBox breaks exactly where PreLineLines did.
    for (std::size_t i = 0; i < lines.size(); ++i) inner += (i == 0 ? "" : "\n") + lines[i];
    DrawTextBox(canvas, *text, kMarkerLabelStyle, box, inner, true);
  }
  return taken;
}

}  // namespace vmap
