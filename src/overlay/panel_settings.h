#pragma once
// The values the control panel edits for the next generation request.
#include <atomic>

#include "generation/cell_fence.h"

constexpr float kDefaultCellSize = 500.0f;
constexpr int kDefaultLevelCount = 1;

struct PanelSettings {
  // Side of one grid cell of the first level, in world units ("Resolution").
  float cellSize = kDefaultCellSize;
  // Levels of detail per request, the cell size halving each time.
  int levelCount = kDefaultLevelCount;
  // Zero the game's fog value after each visual-environment update. Written
  // by the panel (render thread), read by the fog detour on a game thread.
  std::atomic<bool> disableFog{false};
  // How long each cell settles after the game took its pose.
  int settleFrames = kDefaultSettleFrames;
  int settleMilliseconds = kDefaultSettleMilliseconds;
  bool untilStill = false;
};
