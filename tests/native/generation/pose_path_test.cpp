/*
 * Tests the pixel arithmetic for moving the view between cells. StepInPixels turns a world move
 * into whole pixels along the screen's axes, and MovedBy applies such a step back to a world
 * point. Provable says whether a step leaves rows and columns in common with the view before it.
 * PathToCell picks a direct step, an approach through a point "via", or an anchor, depending on
 * the window shape and the distance.
 */
#include "generation/pose_path.h"

#include <gtest/gtest.h>

namespace {

// The capture's usual view: yaw 180 degrees looking down, so the screen's
// right is the world's -x and its up the world's -z; 600 pixels for a cell
// of 40 units.
ViewAxes Capture(std::uint32_t width = 800, std::uint32_t height = 600) {
  ViewAxes axes;
  axes.rightX = -1.0f;
  axes.rightZ = 0.0f;
  axes.upX = 0.0f;
  axes.upZ = -1.0f;
  // 600 / 40 = 15 pixels per unit, so one 40-unit cell is 600 pixels.
  axes.pixelsPerUnit = static_cast<float>(height) / 40.0f;
  axes.width = width;
  axes.height = height;
  return axes;
}

TEST(PosePathTest, StepsAreWholePixelsAlongTheScreensAxes) {
  const ViewAxes axes = Capture();
  // +40 in x against a right axis of -x gives 40 * 15 * -1 = -600 pixels. +40 in z against an up
  // of -z gives dy +600, because screen y grows downward.
  const PixelStep right = StepInPixels(axes, {28.0f, -20.0f}, {68.0f, -20.0f});
  EXPECT_TRUE(right.whole);
  EXPECT_EQ(right.dx, -600);
  EXPECT_EQ(right.dy, 0);
  const PixelStep down = StepInPixels(axes, {28.0f, -20.0f}, {28.0f, 20.0f});
  EXPECT_TRUE(down.whole);
  EXPECT_EQ(down.dx, 0);
  EXPECT_EQ(down.dy, 600);
  // 0.03 units is 0.45 pixels, which is not a whole number of pixels.
  EXPECT_FALSE(StepInPixels(axes, {0.0f, 0.0f}, {0.03f, 0.0f}).whole) << "less than a pixel off";
  const MapPoint back = MovedBy(axes, {28.0f, -20.0f}, -600, 600);
  EXPECT_FLOAT_EQ(back.x, 68.0f);
  EXPECT_FLOAT_EQ(back.z, 20.0f);
}

TEST(PosePathTest, EachCellIsReachedSoThatItsStepCanBeProven) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    bool haveView;
    MapPoint view, cell;
    PosePath::Kind kind;
  };
  // A 600-pixel step across an 800-wide window leaves 200 columns in common. In a 600-wide window
  // it leaves none, so the path needs an approach.
  const Case cases[] = {
      {"the next cell in a row of a wide window", 800, 600, true, {28, -20}, {68, -20}, PosePath::Kind::kDirect},
      {"the next cell of a square window", 600, 600, true, {28, -20}, {68, -20}, PosePath::Kind::kApproach},
      {"a row down", 800, 600, true, {68, -20}, {68, 20}, PosePath::Kind::kApproach},
      {"two cells along: half way is one cell", 800, 600, true, {28, -20}, {108, -20}, PosePath::Kind::kApproach},
      {"three cells along: too far half way", 800, 600, true, {28, -20}, {148, -20}, PosePath::Kind::kAnchor},
      {"nothing proven yet", 800, 600, false, {0, 0}, {68, -20}, PosePath::Kind::kAnchor},
      {"a step not a whole number of pixels", 800, 600, true, {28.01f, -20}, {68, -20}, PosePath::Kind::kAnchor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewAxes axes = Capture(c.width, c.height);
    const PosePath path = PathToCell(axes, c.haveView, c.view, c.cell);
    EXPECT_EQ(path.kind, c.kind);
    // Every step taken can be proven, and the last one ends at the cell.
    EXPECT_TRUE(Provable(axes, path.toCell));
    // A direct path's last step starts at the view. The other kinds end with a step from via.
    const MapPoint from = path.kind == PosePath::Kind::kDirect ? c.view : path.via;
    const MapPoint reached = MovedBy(axes, from, path.toCell.dx, path.toCell.dy);
    EXPECT_NEAR(reached.x, c.cell.x, 1.0e-3f);
    EXPECT_NEAR(reached.z, c.cell.z, 1.0e-3f);
    if (path.kind == PosePath::Kind::kApproach) {
      EXPECT_TRUE(Provable(axes, path.toVia));
    }
  }
}

TEST(PosePathTest, AStepNeedsRowsAndColumnsInCommon) {
  const ViewAxes axes = Capture(800, 600);
  // The window is 800 wide, so 768 keeps 32 columns and 769 keeps 31, which is refused. 600 rows
  // down keeps no row in common.
  EXPECT_TRUE(Provable(axes, {true, 768, 0})) << "32 columns left";
  EXPECT_FALSE(Provable(axes, {true, 769, 0}));
  EXPECT_TRUE(Provable(axes, {true, 0, 300}));
  EXPECT_FALSE(Provable(axes, {true, 0, 600})) << "no row in common";
  EXPECT_FALSE(Provable(axes, {true, 0, 0})) << "no move: nothing to prove";
  EXPECT_FALSE(Provable(axes, {false, 100, 0}));
}

}  // namespace
