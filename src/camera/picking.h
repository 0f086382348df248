#pragma once
// Screen-to-world picking: a drag over the game view marks a
// square of whole cells, previewed with the game's debug drawer and turned
// into two world corners for the generation request.
#include <cstdint>

#include "base/map_point.h"

// What one frame of a drag picked. The corners are the caller's to keep:
// picking holds no state of its own.
enum class PickOutcome {
  kNothing,          // no camera or renderer: nothing drawn
  kCorners,          // corner1 is the drag's start, corner2 its snapped end, on the ground
  kNoWholeCells,     // the cell size or the view's scale makes no whole cell: the raw square drawn
  kNotOrthographic,  // a perspective view has no ground under its pixels: the square drawn, no corners
};

struct PickedSquare {
  PickOutcome outcome = PickOutcome::kNothing;
  MapPoint corner1{0.0f, 0.0f};
  MapPoint corner2{0.0f, 0.0f};
};

// The selection step for one frame of a drag that started at (startX, startY)
// and has moved by (dx, dy) pixels since, with cells of cellSize world units:
// draws the snapped square and says what it picked.
PickedSquare SelectDraggedSquare(float startX, float startY, float dx, float dy, float cellSize);
// The same square drawn again, nothing picked: a finished selection stays
// on screen.
void DrawDraggedSquare(float startX, float startY, float dx, float dy, float cellSize);

// Debug-drawer colours: bytes r, g, b, a in memory order.
constexpr std::uint32_t PackColour(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
constexpr std::uint32_t kSelectionColour = PackColour(255, 0, 0, 176);
constexpr std::uint32_t kGridLineColour = PackColour(0, 0, 0, 255);
// Cell borders closer together than this (pixels) would merge into a solid
// fill; beyond it only the outline is drawn, which also bounds the number of
// debug-draw calls per frame when the cell size is tiny.
constexpr float kMinGridSpacing = 2.0f;
