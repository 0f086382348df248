#pragma once
// Screen-to-world picking: a drag over the game view marks a
// square of whole cells, previewed with the game's debug drawer and turned
// into two world corners for the generation request.
#include "base/game_memory.h"

// Results for the drag's start point and its snapped end point. In an
// orthographic view (world x, world z, 0, 0); in a perspective view the unit
// direction of the ray through the point. Kept between drags.
extern float ClickWorldPoint[4];
extern float DragWorldPoint[4];

// The selection step for one frame of a drag that started at (startX, startY)
// and has moved by (dx, dy) pixels since, with cells of cellSize world units.
void SelectDraggedSquare(float startX, float startY, float dx, float dy, float cellSize);
// The same square drawn again, the picked points left as they are: a
// finished selection stays on screen.
void DrawDraggedSquare(float startX, float startY, float dx, float dy, float cellSize);

// The world-space direction of the ray through screen pixel (x, y).
void ScreenToWorldDirection(game::Address camera, float x, float y, float out[4]);

// Gives the view the renderer's aspect ratio and lets the game update it.
// False, with nothing changed, when the renderer is absent.
bool UpdateViewAspect(game::Address view);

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
