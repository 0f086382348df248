/*
 * Tests the grid planner. Plan turns two map corners and a cell size into a GridPlan holding the
 * square, the cells per side, the centre, the cell nearest the centre and the first cell's centre,
 * and it logs each of those steps. IndexInGrid, CellCentre and IsPlanUsable then read that plan.
 * Each test plans under a LogCapture, so the exact log lines, and sometimes their colours, are
 * checked with the fields. The cases cover how the cell count rounds, the half-cell shift on even
 * counts, swapped corners, negative and unusable cell sizes, and counts too large for a 32-bit
 * index.
 */
#include "generation/grid_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace {

// One input pair with every value it must give at cell size 40. In the first example, the x extent
// of 160 gives 4 cells and closestGrid 4/2 = 2. The start is then centre minus 2*40, so (0-80,
// 10-80) = (-80, -70). Because 4 is even it moves half a cell to (-60, -50). Columns then run -60
// + 40k and rows -50 + 40k.
struct WorkedExample {
  MapPoint corner1, corner2;
  float gridAmount;
  MapPoint center;
  int closestGrid;
  MapPoint finalStart;
  std::vector<float> columnX, rowY;
  std::vector<std::string> log;
};

// Cell size 40 throughout.
const WorkedExample kWorkedExamples[] = {
    {{-80.0f, -30.0f},
     {80.0f, 50.0f},
     4.0f,
     {0.0f, 10.0f},
     2,
     {-60.0f, -50.0f},
     {-60.0f, -20.0f, 20.0f, 60.0f},
     {-50.0f, -10.0f, 30.0f, 70.0f},
     {"corner1 -80.000000 : -30.000000", "corner2 80.000000 : 50.000000", "square 160.000000 : 80.000000",
      "Absolute size 160.000000x160.000000", "GridAmount 4.000000", "Center or the square 0.000000 : 10.000000",
      "Closest grid to center #2", "startCell -80.000000 : -70.000000", "Even number of cells detected",
      "startCell -60.000000 : -50.000000"}},
    {{0.0f, 0.0f},
     {100.0f, 100.0f},
     3.0f,
     {50.0f, 50.0f},
     1,
     {10.0f, 10.0f},
     {10.0f, 50.0f, 90.0f},
     {10.0f, 50.0f, 90.0f},
     {"corner1 0.000000 : 0.000000", "corner2 100.000000 : 100.000000", "square 100.000000 : 100.000000",
      "Absolute size 100.000000x100.000000", "GridAmount 3.000000", "Center or the square 50.000000 : 50.000000",
      "Closest grid to center #1", "startCell 10.000000 : 10.000000"}},
    {{0.0f, 0.0f},
     {96.0f, 0.0f},
     2.0f,
     {48.0f, 0.0f},
     1,
     {28.0f, -20.0f},
     {28.0f, 68.0f},
     {-20.0f, 20.0f},
     {"corner1 0.000000 : 0.000000", "corner2 96.000000 : 0.000000", "square 96.000000 : 0.000000",
      "Absolute size 96.000000x96.000000", "GridAmount 2.000000", "Center or the square 48.000000 : 0.000000",
      "Closest grid to center #1", "startCell 8.000000 : -40.000000", "Even number of cells detected",
      "startCell 28.000000 : -20.000000"}},
};

// Counts the consecutive indices from 0 that IndexInGrid accepts. The cap of 100 ends the loop
// even for a plan that would accept every index.
int CountIndices(const GridPlan& plan) {
  int count = 0;
  while (count < 100 && IndexInGrid(plan, count)) ++count;
  return count;
}

TEST(GridPlanTest, WorkedExamplesGiveEveryFieldAndLogLine) {
  for (const WorkedExample& example : kWorkedExamples) {
    // The corner2 log line differs between examples, so it tells them apart in failure output.
    SCOPED_TRACE(example.log[1]);
    // The capture is made before Plan so that every line Plan logs lands in it.
    LogCapture log;
    const GridPlan plan = Plan(example.corner1, example.corner2, 40.0f);

    EXPECT_EQ(plan.corner1.x, example.corner1.x);
    EXPECT_EQ(plan.corner1.z, example.corner1.z);
    EXPECT_EQ(plan.corner2.x, example.corner2.x);
    EXPECT_EQ(plan.corner2.z, example.corner2.z);
    EXPECT_EQ(plan.cellSize, 40.0f);
    EXPECT_EQ(plan.square.x, example.corner2.x - example.corner1.x);
    EXPECT_EQ(plan.square.z, example.corner2.z - example.corner1.z);
    // absoluteSize comes from the x extent alone: the first example's 160 x 80 rectangle logs
    // "Absolute size 160x160".
    EXPECT_EQ(plan.absoluteSize, std::fabs(example.corner2.x - example.corner1.x));
    EXPECT_EQ(plan.gridAmount, example.gridAmount);
    EXPECT_EQ(plan.center.x, example.center.x);
    EXPECT_EQ(plan.center.z, example.center.z);
    EXPECT_EQ(plan.closestGrid, example.closestGrid);
    EXPECT_EQ(plan.startCell.x, example.finalStart.x);
    EXPECT_EQ(plan.startCell.z, example.finalStart.z);
    EXPECT_EQ(log.Lines(), example.log);

    // ASSERT stops the example here, since a wrong count would make the per-cell checks below
    // misleading.
    ASSERT_EQ(CountIndices(plan), static_cast<int>(example.columnX.size()));
    for (std::size_t row = 0; row < example.rowY.size(); ++row) {
      for (std::size_t column = 0; column < example.columnX.size(); ++column) {
        // The arguments are row then column. x follows the column and z the row, each being
        // startCell plus the index times 40 in these examples.
        const MapPoint centre = CellCentre(plan, static_cast<int>(row), static_cast<int>(column));
        EXPECT_EQ(centre.x, example.columnX[column]) << row << "," << column;
        EXPECT_EQ(centre.z, example.rowY[row]) << row << "," << column;
      }
    }
  }
}

// Count = extent / 40 with halves rounded away from zero: 100 → 2.5 → 3, 140 → 3.5 → 4, 96 → 2.4 →
// 2, 60 → 1.5 → 2, 20 → 0.5 → 1.
TEST(GridPlanTest, QuotientHalvesRoundAwayFromZero) {
  struct Case {
    float extent;
    float gridAmount;
    bool even;
  };
  const Case cases[] = {
      {100.0f, 3.0f, false}, {140.0f, 4.0f, true}, {96.0f, 2.0f, true}, {60.0f, 2.0f, true}, {20.0f, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    LogCapture log;
    const GridPlan plan = Plan({0.0f, 0.0f}, {c.extent, 0.0f}, 40.0f);
    EXPECT_EQ(plan.gridAmount, c.gridAmount);
    EXPECT_EQ(log.Contains("Even number of cells detected"), c.even);
    // An even count adds two lines, the note and the shifted startCell, so it gives 10 lines
    // against 8.
    EXPECT_EQ(log.Lines().size(), c.even ? 10u : 8u);
  }
}

TEST(GridPlanTest, LessThanHalfACellPlansNoCellsButStillLogsTheEvenCorrection) {
  LogCapture log;
  // Tall and narrow: the count comes from the x extent only.
  const GridPlan plan = Plan({0.0f, -5000.0f}, {10.0f, 5000.0f}, 40.0f);
  EXPECT_EQ(plan.gridAmount, 0.0f);
  EXPECT_EQ(plan.closestGrid, 0);
  // With 0 cells, closestGrid is 0 and the start is the centre (5, 0). Zero counts as even, so the
  // half-cell shift of 20 still gives (25, 20).
  EXPECT_EQ(plan.startCell.x, 25.0f);
  EXPECT_EQ(plan.startCell.z, 20.0f);
  EXPECT_EQ(CountIndices(plan), 0);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[7], "startCell 5.000000 : 0.000000");
  EXPECT_EQ(lines[8], "Even number of cells detected");
  EXPECT_EQ(lines[9], "startCell 25.000000 : 20.000000");
}

TEST(GridPlanTest, SwappedCornersGiveTheSameGridAndAFlippedSquare) {
  LogCapture log;
  const GridPlan forward = Plan({-80.0f, -30.0f}, {80.0f, 50.0f}, 40.0f);
  const GridPlan swapped = Plan({80.0f, 50.0f}, {-80.0f, -30.0f}, 40.0f);
  EXPECT_EQ(swapped.gridAmount, forward.gridAmount);
  EXPECT_EQ(swapped.center.x, forward.center.x);
  EXPECT_EQ(swapped.center.z, forward.center.z);
  EXPECT_EQ(swapped.startCell.x, forward.startCell.x);
  EXPECT_EQ(swapped.startCell.z, forward.startCell.z);
  // square is corner2 minus corner1 and keeps its sign. The count, centre and start come out the
  // same either way.
  EXPECT_EQ(swapped.square.x, -160.0f);
  EXPECT_EQ(swapped.square.z, -80.0f);
  EXPECT_TRUE(log.Contains("square -160.000000 : -80.000000"));
}

TEST(GridPlanTest, NegativeCellSizePlansNoCells) {
  LogCapture log;
  const GridPlan plan = Plan({0.0f, 0.0f}, {100.0f, 0.0f}, -40.0f);
  // 100 / -40 = -2.5 rounds away from zero to -3. closestGrid is -3/2 truncated to -1.
  EXPECT_EQ(plan.gridAmount, -3.0f);
  EXPECT_EQ(plan.closestGrid, -1);
  EXPECT_EQ(CountIndices(plan), 0);
  // A negative size plans no cells, yet IsPlanUsable does not refuse it, unlike the sizes in the
  // test below.
  EXPECT_TRUE(IsPlanUsable(plan));
}

// The start cell is moved by one rounded subtraction per step: five steps of
// 0.1 from 0.5 leave 2^-26, where one multiplication would give exactly 0.
TEST(GridPlanTest, StartCellIsSteppedWithSinglePrecisionSubtractions) {
  LogCapture log;
  const GridPlan plan = Plan({0.0f, 0.0f}, {1.0f, 1.0f}, 0.1f);
  EXPECT_EQ(plan.gridAmount, 10.0f);
  // 1 / 0.1 gives 10 cells, so the start is five steps of one cell from the centre 0.5, then the
  // even shift.
  EXPECT_EQ(plan.closestGrid, 5);
  EXPECT_EQ(plan.startCell.x, 0x1.9999a2p-5f);
  EXPECT_EQ(plan.startCell.z, 0x1.9999a2p-5f);
  // The product is rounded to single precision before the addition.
  EXPECT_EQ(CellCentre(plan, 3, 3).x, 0x1.666668p-2f);
}

TEST(GridPlanTest, UnusableCellSizesAreRefusedWithOneErrorLine) {
  const float unusable[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (float cellSize : unusable) {
    SCOPED_TRACE(cellSize);
    LogCapture planLog;
    const GridPlan plan = Plan({0.0f, 0.0f}, {100.0f, 100.0f}, cellSize);
    // This capture starts after Plan has logged, so it holds only what IsPlanUsable writes.
    LogCapture log;
    EXPECT_FALSE(IsPlanUsable(plan));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Cell size"), std::string::npos);
    EXPECT_EQ(log.Colours(), std::vector<std::uint16_t>{kLogColourError});
  }
}

TEST(GridPlanTest, CountsBeyondA32BitIndexAreRefused) {
  struct Case {
    float extent, cellSize;
    bool usable;
  };
  const Case cases[] = {
      {2147483520.0f, 1.0f, true},   // largest float count below 2^31
      {2147483648.0f, 1.0f, false},  // 2^31 itself
      {1.0f, 1e-30f, false},         // a tiny cell
      {std::numeric_limits<float>::infinity(), 1.0f, false},
      {500.0f, 500.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    LogCapture log;
    const GridPlan plan = Plan({0.0f, 0.0f}, {c.extent, 0.0f}, c.cellSize);
    EXPECT_EQ(IsPlanUsable(plan), c.usable);
    // The expected text prints the count through std::to_string of a double, so six decimals
    // follow the number.
    EXPECT_EQ(log.Contains("Grid of " + std::to_string(static_cast<double>(plan.gridAmount)) +
                           " cells per side is too large to generate"),
              !c.usable);
  }
}

}  // namespace
