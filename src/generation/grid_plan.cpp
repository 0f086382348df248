#include "generation/grid_plan.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/log.h"

namespace {

// Largest float below 2^31: an index loop bounded by it never overflows.
constexpr float kLargestIndexCount = 2147483520.0f;

// Truncation toward zero that stays defined for any float: out-of-range
// values saturate and NaN gives 0.
int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// A step that leaves a value as it was (NaN stays NaN) will leave it so again.
bool Unchanged(float before, float after) { return before == after || (std::isnan(before) && std::isnan(after)); }

}  // namespace

GridPlan PlanQuietly(MapPoint corner1, MapPoint corner2, float cellSize) {
  GridPlan plan{};
  plan.corner1 = corner1;
  plan.corner2 = corner2;
  plan.cellSize = cellSize;
  plan.square = {corner2.x - corner1.x, corner2.z - corner1.z};
  plan.absoluteSize = std::fabs(plan.square.x);
  // The quotient is a float before it is rounded; halves go away from zero.
  const float quotient = plan.absoluteSize / cellSize;
  plan.gridAmount = std::round(quotient);
  plan.center = {corner2.x - plan.square.x / 2.0f, corner2.z - plan.square.z / 2.0f};
  plan.closestGrid = TruncateToInt(plan.gridAmount / 2.0f);

  // One rounded subtraction per step. Once a step no longer changes either
  // component, no later step can, so the rest of the steps are skipped.
  plan.startCell = plan.center;
  for (int step = 0; step < plan.closestGrid; ++step) {
    const MapPoint next = {plan.startCell.x - cellSize, plan.startCell.z - cellSize};
    const bool unchanged = Unchanged(plan.startCell.x, next.x) && Unchanged(plan.startCell.z, next.z);
    plan.startCell = next;
    if (unchanged) break;
  }
  plan.startCellBeforeEven = plan.startCell;
  if (TruncateToInt(plan.gridAmount) % 2 == 0) {
    plan.startCell.x = plan.startCell.x + cellSize / 2.0f;
    plan.startCell.z = plan.startCell.z + cellSize / 2.0f;
  }
  return plan;
}

GridPlan Plan(MapPoint corner1, MapPoint corner2, float cellSize) {
  const GridPlan plan = PlanQuietly(corner1, corner2, cellSize);
  LogInfo("corner1 %f : %f", corner1.x, corner1.z);
  LogInfo("corner2 %f : %f", corner2.x, corner2.z);
  LogInfo("square %f : %f", plan.square.x, plan.square.z);
  LogInfo("Absolute size %fx%f", plan.absoluteSize, plan.absoluteSize);
  LogInfo("GridAmount %f", plan.gridAmount);
  LogInfo("Center or the square %f : %f", plan.center.x, plan.center.z);
  LogInfo("Closest grid to center #%d", plan.closestGrid);
  LogInfo("startCell %f : %f", plan.startCellBeforeEven.x, plan.startCellBeforeEven.z);
  if (TruncateToInt(plan.gridAmount) % 2 == 0) {
    LogInfo("Even number of cells detected");
    LogInfo("startCell %f : %f", plan.startCell.x, plan.startCell.z);
  }
  return plan;
}

MapPoint CellCentre(const GridPlan& plan, int row, int column) {
  const float x = static_cast<float>(column) * plan.cellSize;
  const float y = static_cast<float>(row) * plan.cellSize;
  return {x + plan.startCell.x, y + plan.startCell.z};
}

bool IsPlanUsable(const GridPlan& plan) {
  if (!std::isfinite(plan.cellSize) || plan.cellSize == 0.0f) {
    LogError("Cell size %f cannot be used: it must be a finite number other than zero", plan.cellSize);
    return false;
  }
  // NaN compares false here and plans no cells, like a negative count.
  if (plan.gridAmount > kLargestIndexCount) {
    LogError("Grid of %f cells per side is too large to generate", plan.gridAmount);
    return false;
  }
  return true;
}
