#pragma once
// The square grid of one level: how many cells per side, where the first
// cell's centre lies, and the centre of any cell. Single precision throughout.
#include "base/map_point.h"

struct GridPlan {
  MapPoint corner1;
  MapPoint corner2;
  float cellSize;
  MapPoint square;     // corner2 - corner1, signs kept
  float absoluteSize;  // |square.x|: the count comes from the x extent alone
  float gridAmount;    // cells per side, a whole number kept as a float
  MapPoint center;
  int closestGrid;               // row and column of the cell nearest to the centre
  MapPoint startCell;            // centre of row 0, column 0
  MapPoint startCellBeforeEven;  // before the half-cell shift of an even count
};

// Plans the grid and logs each step.
GridPlan Plan(MapPoint corner1, MapPoint corner2, float cellSize);
// The same plan without a log line: for estimates and checks before a run.
GridPlan PlanQuietly(MapPoint corner1, MapPoint corner2, float cellSize);

// Centre of a cell: the column runs along world x, the row along world z.
MapPoint CellCentre(const GridPlan& plan, int row, int column);

// Whether a row or column index lies inside the grid. A count that is zero,
// negative or not a number has no cells.
inline bool IndexInGrid(const GridPlan& plan, int index) { return static_cast<float>(index) < plan.gridAmount; }

// Whether a run can walk the plan: the cell size must be finite and non-zero,
// and every index must fit a 32-bit signed counter. Logs why when it cannot.
bool IsPlanUsable(const GridPlan& plan);
