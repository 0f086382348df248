#include "camera/picking.h"

#include <cmath>

#include "game/game_host.h"
#include "math/matrix.h"
#include "math/vector.h"

float ClickWorldPoint[4] = {};
float DragWorldPoint[4] = {};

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
void ScreenToGround(game::Address camera, float screenWidth, float screenHeight, float unitsX, float unitsY, float px,
                    float py, float out[4]) {
  out[0] = game::CameraViewX(camera) - (px - screenWidth / 2.0f) * unitsX;
  out[1] = game::CameraViewZ(camera) - (py - screenHeight / 2.0f) * unitsY;
  out[2] = 0.0f;
  out[3] = 0.0f;
}

// Draws the snapped square with its cell borders, and with `pick` writes its
// two corners into ClickWorldPoint and DragWorldPoint.
void DragSquare(float startX, float startY, float dx, float dy, float cellSize, bool pick) {
  const game::Address camera = game::Camera();
  const game::Address renderer = game::Renderer();
  if (camera == 0 || renderer == 0) return;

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
  // square: show the raw square and leave the corners alone.
  const bool snapped =
      cellSize != 0.0f && std::isfinite(cellSize) && std::isfinite(cells) && std::isfinite(snappedSide);
  if (snapped) side = snappedSide;

  const float stepX = dx < 0.0f ? -side : side;
  const float stepY = dy < 0.0f ? -side : side;
  const float start[2] = {startX, startY};
  const float end[2] = {startX + stepX, startY + stepY};

  DrawRectangle(start, end, kSelectionColour);
  if (!snapped) return;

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

  if (!pick) return;
  if (game::CameraIsOrthographic(camera)) {
    ScreenToGround(camera, screenWidth, screenHeight, unitsX, unitsY, start[0], start[1], ClickWorldPoint);
    ScreenToGround(camera, screenWidth, screenHeight, unitsX, unitsY, end[0], end[1], DragWorldPoint);
    return;
  }
  if (!UpdateViewAspect(game::CameraViewObject(camera))) return;
  ScreenToWorldDirection(camera, start[0], start[1], ClickWorldPoint);
  ScreenToWorldDirection(camera, end[0], end[1], DragWorldPoint);
}

}  // namespace

void SelectDraggedSquare(float startX, float startY, float dx, float dy, float cellSize) {
  DragSquare(startX, startY, dx, dy, cellSize, true);
}

void DrawDraggedSquare(float startX, float startY, float dx, float dy, float cellSize) {
  DragSquare(startX, startY, dx, dy, cellSize, false);
}

bool UpdateViewAspect(game::Address view) {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) return false;
  const float aspect =
      static_cast<float>(game::AspectWidth(renderer)) / static_cast<float>(game::AspectHeight(renderer));
  game::SetViewAspect(view, aspect);
  if (game::g_gameCalls.updateView != nullptr) game::g_gameCalls.updateView(view);
  return true;
}

void ScreenToWorldDirection(game::Address camera, float x, float y, float out[4]) {
  const game::Address renderer = game::Renderer();
  if (renderer == 0) {
    for (int k = 0; k < 4; ++k) out[k] = 0.0f;
    return;
  }
  const float screenWidth = static_cast<float>(game::ScreenWidth(renderer));
  const float screenHeight = static_cast<float>(game::ScreenHeight(renderer));
  float projection[16];
  game::ReadCameraProjection(camera, projection);
  math::Matrix toWorld;
  game::ReadCameraToWorld(camera, &toWorld.m[0][0]);

  // The ray through the pixel in camera space; the camera looks along -z.
  const math::Float3 ray = {(2.0f * x / screenWidth - 1.0f) / projection[0],
                            (-2.0f * y / screenHeight + 1.0f) / projection[5], -1.0f};
  const math::Float4 direction = math::Normalize3(math::TransformDirection(ray, toWorld));
  out[0] = direction.x;
  out[1] = direction.y;
  out[2] = direction.z;
  out[3] = direction.w;
}
