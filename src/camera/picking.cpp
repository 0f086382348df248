#include "camera/picking.h"

#include <cmath>

#include "game/game_build.h"

namespace {

void DrawRectangle(const float first[2], const float second[2], std::uint32_t colour) {
  const game::GameCalls& calls = game::g_gameCalls;
  if (calls.getDebugDrawer == nullptr || calls.drawRectangle == nullptr) return;
  const game::Address drawer = calls.getDebugDrawer();
  if (drawer != 0) calls.drawRectangle(drawer, first, second, colour);
}

void DrawLine(const float from[2], const float to[2], std::uint32_t colour) {
  const game::GameCalls& calls = game::g_gameCalls;
  if (calls.getDebugDrawer == nullptr || calls.drawLine == nullptr) return;
  const game::Address drawer = calls.getDebugDrawer();
  if (drawer != 0) calls.drawLine(drawer, from, to, colour);
}

// Screen point to ground point in the orthographic top-down view: screen
// right is world -x and screen down is world -z.
MapPoint ScreenToGround(game::Address camera, float screenWidth, float screenHeight, float unitsX, float unitsY,
                        float px, float py) {
  return {game::CameraViewX(camera) - (px - screenWidth / 2.0f) * unitsX,
          game::CameraViewZ(camera) - (py - screenHeight / 2.0f) * unitsY};
}

}  // namespace

PickedSquare SelectDraggedSquare(float startX, float startY, float dx, float dy, float cellSize) {
  PickedSquare picked;
  const game::Address camera = game::Camera();
  const game::Address renderer = game::Renderer();
  if (camera == 0 || renderer == 0) return picked;

  const float screenWidth = static_cast<float>(game::ScreenWidth(renderer));
  const float screenHeight = static_cast<float>(game::ScreenHeight(renderer));

  const float absDx = std::fabs(dx);
  const float absDy = std::fabs(dy);
  float side = absDx < absDy ? absDy : absDx;
  const float unitsX = game::CameraOrthoWidth(camera) / screenWidth;
  const float unitsY = game::CameraOrthoHeight(camera) / screenHeight;
  const float cells = std::round(side * unitsX / cellSize);
  const float snappedSide = (cells * cellSize) / unitsX;
  // A zero or non-finite cell size (or screen scale) has no whole-cell
  // square: show the raw square and pick no corners.
  const bool snapped =
      cellSize != 0.0f && std::isfinite(cellSize) && std::isfinite(cells) && std::isfinite(snappedSide);
  if (snapped) side = snappedSide;

  const float stepX = dx < 0.0f ? -side : side;
  const float stepY = dy < 0.0f ? -side : side;
  const float start[2] = {startX, startY};
  const float end[2] = {startX + stepX, startY + stepY};

  DrawRectangle(start, end, kSelectionColour);
  // Only the free camera's top-down view has the ground under its pixels;
  // a ray's direction is no corner of a map.
  const bool orthographic = game::CameraIsOrthographic(camera);
  picked.outcome = orthographic ? PickOutcome::kNoWholeCells : PickOutcome::kNotOrthographic;
  if (!snapped) return picked;

  // L / n is NaN for n = 0 and negative for a negative cell size: no lines then.
  const float spacing = side / cells;
  if (spacing >= kMinGridSpacing) {
    const float signX = dx < 0.0f ? -1.0f : 1.0f;
    const float signY = dy < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; static_cast<float>(i) <= cells; ++i) {
      const float x = static_cast<float>(i) * spacing * signX + startX;
      const float from[2] = {x, startY};
      const float to[2] = {x, end[1]};
      DrawLine(from, to, kGridLineColour);
    }
    for (int j = 0; static_cast<float>(j) <= cells; ++j) {
      const float y = static_cast<float>(j) * spacing * signY + startY;
      const float from[2] = {startX, y};
      const float to[2] = {end[0], y};
      DrawLine(from, to, kGridLineColour);
    }
  }

  if (!orthographic) return picked;
  picked.outcome = PickOutcome::kCorners;
  picked.corner1 = ScreenToGround(camera, screenWidth, screenHeight, unitsX, unitsY, start[0], start[1]);
  picked.corner2 = ScreenToGround(camera, screenWidth, screenHeight, unitsX, unitsY, end[0], end[1]);
  return picked;
}

void DrawDraggedSquare(float startX, float startY, float dx, float dy, float cellSize) {
  SelectDraggedSquare(startX, startY, dx, dy, cellSize);
}
