/*
 * Tests SelectDraggedSquare, which snaps a screen drag to a square of whole cells, draws it with
 * the game's debug drawer and converts its corners to world x and z. It also tests DragSelection,
 * which feeds that function from GUI mouse state. A FakeGame supplies the camera and renderer, and
 * the drawer hooks record every rectangle and line. The outcomes tell corners apart from drags
 * without whole cells, from views that are not orthographic and from missing game objects.
 */
#include "camera/picking.h"
#include "overlay/drag_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/game_build.h"
#include "overlay/headless_imgui.h"
#include "support/fake_game.h"

namespace {

using game::Address;

// The drawer address the fake hands out; Record checks that each draw goes to it.
constexpr Address kDrawer = 0x30ff0000;

struct DrawCall {
  bool rectangle;
  float x1, y1, x2, y2;
  std::uint32_t colour;
};

// Every draw in order, and how many times the drawer was fetched.
struct Recording {
  std::vector<DrawCall> calls;
  int drawerFetches = 0;
};
Recording* g_recording = nullptr;

Address FakeGetDebugDrawer() {
  ++g_recording->drawerFetches;
  return kDrawer;
}

// Keeps only the first two floats of each end point, its screen x and y.
void Record(bool rectangle, Address drawer, const float* a, const float* b, std::uint32_t colour) {
  EXPECT_EQ(drawer, kDrawer);
  g_recording->calls.push_back({rectangle, a[0], a[1], b[0], b[1], colour});
}

// A 1000 x 600 screen showing 1000 x 600 world units: one unit per pixel.
class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recording = &m_recording;

    m_view = m_game.AddView(1000, 600);
    m_renderer = m_view.renderer;
    m_camera = m_view.camera;
    SetOrthoExtent(1000.0f, 600.0f);
    // The camera sits at world x 10, z 20, which the screen centre (500, 300) maps to.
    m_game.Set<float>(m_camera + game::offset::CameraViewX, 10.0f);
    m_game.Set<float>(m_camera + game::offset::CameraViewZ, 20.0f);
    // Orthographic, as in the free camera's top-down view; the perspective test clears it.
    m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 1);

    game::g_gameCalls.getDebugDrawer = &FakeGetDebugDrawer;
    game::g_gameCalls.drawRectangle = [](Address d, const float* a, const float* b, std::uint32_t c) {
      Record(true, d, a, b, c);
    };
    game::g_gameCalls.drawLine = [](Address d, const float* a, const float* b, std::uint32_t c) {
      Record(false, d, a, b, c);
    };
  }
  void TearDown() override { g_recording = nullptr; }

  void SetScreen(std::uint32_t width, std::uint32_t height) { m_game.SetScreen(m_view, width, height); }
  void SetOrthoExtent(float width, float height) {
    m_game.Set<float>(m_camera + game::offset::CameraOrthoWidth, width);
    m_game.Set<float>(m_camera + game::offset::CameraOrthoHeight, height);
  }
  // Splits the lines by whether their two x ends are equal; rectangles are left out.
  std::vector<DrawCall> Lines(bool vertical) const {
    std::vector<DrawCall> lines;
    for (const DrawCall& call : m_recording.calls) {
      if (!call.rectangle && (call.x1 == call.x2) == vertical) lines.push_back(call);
    }
    return lines;
  }
  int RectangleCount() const {
    int count = 0;
    for (const DrawCall& call : m_recording.calls) count += call.rectangle ? 1 : 0;
    return count;
  }

  FakeGame m_game;
  float m_cellSize = 100.0f;
  Recording m_recording;
  FakeGame::View m_view{};
  Address m_renderer = 0;
  Address m_camera = 0;
};

TEST_F(PickingTest, DragSnapsToWholeCellsDrawsGridAndConvertsCorners) {
  // A drag of 260 across and 120 up from (400, 300): 2.6 cells round to 3, so the square runs 300
  // pixels right and 300 up, to (700, 0).
  const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);

  ASSERT_FALSE(m_recording.calls.empty());
  const DrawCall& rectangle = m_recording.calls.front();
  EXPECT_TRUE(rectangle.rectangle);
  EXPECT_EQ(rectangle.colour, 0xB00000FFu);
  EXPECT_EQ(rectangle.x1, 400.0f);
  EXPECT_EQ(rectangle.y1, 300.0f);
  EXPECT_EQ(rectangle.x2, 700.0f);
  EXPECT_EQ(rectangle.y2, 0.0f);

  const std::vector<DrawCall> vertical = Lines(true);
  const std::vector<DrawCall> horizontal = Lines(false);
  // Three cells give four lines each way, the outer edges included, spaced 100 pixels apart.
  ASSERT_EQ(vertical.size(), 4u);
  ASSERT_EQ(horizontal.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vertical[i].x1, 400.0f + 100.0f * i);
    EXPECT_EQ(vertical[i].y1, 300.0f);
    EXPECT_EQ(vertical[i].y2, 0.0f);
    EXPECT_EQ(vertical[i].colour, 0xFF000000u);
    EXPECT_EQ(horizontal[i].y1, 300.0f - 100.0f * i);
    EXPECT_EQ(horizontal[i].x1, 400.0f);
    EXPECT_EQ(horizontal[i].x2, 700.0f);
  }
  // Vertical lines come first, then the horizontal ones; a fresh drawer per call.
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(m_recording.calls[k].x1 == m_recording.calls[k].x2, k <= 4) << k;
  // One rectangle and eight lines make nine draws, each with its own drawer fetch.
  EXPECT_EQ(m_recording.drawerFetches, 9);

  // Right of the centre is world -x, above it world +z.
  EXPECT_EQ(picked.outcome, PickOutcome::kCorners);
  // Start (400, 300) gives x = 10 - (400 - 500) = 110 and z = 20 - (300 - 300) = 20; end (700, 0)
  // gives x = 10 - 200 = -190 and z = 20 + 300 = 320.
  EXPECT_EQ(picked.corner1.x, 110.0f);
  EXPECT_EQ(picked.corner1.z, 20.0f);
  EXPECT_EQ(picked.corner2.x, -190.0f);
  EXPECT_EQ(picked.corner2.z, 320.0f);
}

TEST_F(PickingTest, SquareFollowsTheDragDirectionAndRoundsHalvesAway) {
  struct Case {
    float dx, dy;
    float endX, endY;  // relative to the start
    int lines;         // each way
  };
  // Zero counts as positive and halves round away from zero: 2.5 cells give 3, 2.49 give 2. In
  // these cases the square takes its cell count from the longer side and follows the drag's sign
  // on each axis.
  const Case cases[] = {
      {0.0f, 150.0f, 200.0f, 200.0f, 3},        // dx = 0 counts as positive
      {-150.0f, 0.0f, -200.0f, 200.0f, 3},      // dy = 0 likewise
      {-260.0f, -120.0f, -300.0f, -300.0f, 4},  // up and left
      {250.0f, 10.0f, 300.0f, 300.0f, 4},       // 2.5 cells round to 3
      {-250.0f, 10.0f, -300.0f, 300.0f, 4},     // also when negative
      {249.0f, 10.0f, 200.0f, 200.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "drag " << c.dx << ", " << c.dy);
    m_recording.calls.clear();
    const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, c.dx, c.dy, m_cellSize);
    ASSERT_FALSE(m_recording.calls.empty());
    EXPECT_EQ(m_recording.calls[0].x1, 400.0f);
    EXPECT_EQ(m_recording.calls[0].y1, 300.0f);
    EXPECT_EQ(m_recording.calls[0].x2, 400.0f + c.endX);
    EXPECT_EQ(m_recording.calls[0].y2, 300.0f + c.endY);
    const std::vector<DrawCall> vertical = Lines(true);
    const std::vector<DrawCall> horizontal = Lines(false);
    ASSERT_EQ(static_cast<int>(vertical.size()), c.lines);
    ASSERT_EQ(static_cast<int>(horizontal.size()), c.lines);
    // Lines step from the start towards the end point.
    EXPECT_EQ(vertical.back().x1, 400.0f + c.endX);
    EXPECT_EQ(horizontal.back().y1, 300.0f + c.endY);
    // Corner A stays the drag's start point.
    EXPECT_EQ(picked.corner1.x, 10.0f - (400.0f - 500.0f));
    EXPECT_EQ(picked.corner1.z, 20.0f);
    // Corner 2 is the snapped end point, converted at one unit per pixel.
    EXPECT_EQ(picked.corner2.x, 10.0f - (400.0f + c.endX - 500.0f));
    EXPECT_EQ(picked.corner2.z, 20.0f - c.endY);
  }
}

TEST_F(PickingTest, DragShorterThanHalfACellGivesOnlyTheRectangleAndEqualCorners) {
  const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 40.0f, 10.0f, m_cellSize);
  // 40 pixels is 0.4 cells, which rounds to none: the rectangle collapses to its start and no grid
  // line is drawn.
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_TRUE(m_recording.calls[0].rectangle);
  EXPECT_EQ(m_recording.calls[0].x2, 400.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 300.0f);
  EXPECT_EQ(picked.outcome, PickOutcome::kCorners);
  EXPECT_EQ(picked.corner1.x, picked.corner2.x);
  EXPECT_EQ(picked.corner1.z, picked.corner2.z);
  EXPECT_EQ(picked.corner1.x, 110.0f);
}

TEST_F(PickingTest, ScreenCentreIsTheCameraPosition) {
  // The start (500, 300) is the screen centre, so corner 1 is the camera's own x and z.
  const PickedSquare picked = SelectDraggedSquare(500.0f, 300.0f, 100.0f, 100.0f, m_cellSize);
  EXPECT_EQ(picked.corner1.x, 10.0f);
  EXPECT_EQ(picked.corner1.z, 20.0f);
}

TEST_F(PickingTest, UnequalScalesAcrossAndDown) {
  // Two units per pixel across, three down; the square uses the horizontal scale.
  SetOrthoExtent(2000.0f, 1800.0f);
  const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 60.0f, 60.0f, m_cellSize);  // 120 units: one cell
  ASSERT_FALSE(m_recording.calls.empty());
  // 60 pixels at 2 units each is 120 units, or 1.2 cells, so the square is one cell of 100 units:
  // 50 pixels both across and down.
  EXPECT_EQ(m_recording.calls[0].x2, 450.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 350.0f);
  EXPECT_EQ(picked.corner2.x, 10.0f - (450.0f - 500.0f) * 2.0f);
  // Down uses 3 units per pixel: the 50 pixels make 150 units in z against 100 in x, giving z = 20
  // - 150 = -130.
  EXPECT_EQ(picked.corner2.z, 20.0f - (350.0f - 300.0f) * 3.0f);
}

TEST_F(PickingTest, NegativeCellSizeDrawsNoLinesButSnapsLikeThePositiveSize) {
  m_cellSize = -100.0f;
  // Snapping uses the size's magnitude, giving the same square and corners as a size of 100.
  const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  // Only the rectangle is drawn: a negative size gets no grid lines.
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_EQ(m_recording.calls[0].x2, 700.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 0.0f);
  EXPECT_EQ(picked.corner1.x, 110.0f);
  EXPECT_EQ(picked.corner2.x, -190.0f);
  EXPECT_EQ(picked.corner2.z, 320.0f);
}

TEST_F(PickingTest, CellSizeWithoutWholeCellsShowsTheRawSquareAndPicksNoCorners) {
  // Zero of either sign, NaN and both infinities: none of them gives a whole number of cells.
  const float sizes[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float size : sizes) {
    SCOPED_TRACE(testing::Message() << "cell size " << size);
    m_recording.calls.clear();
    m_cellSize = size;
    const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
    ASSERT_EQ(m_recording.calls.size(), 1u);
    EXPECT_TRUE(m_recording.calls[0].rectangle);
    // The raw square ends at the unsnapped drag end, (400 + 260, 300 - 120).
    EXPECT_EQ(m_recording.calls[0].x2, 660.0f);
    EXPECT_EQ(m_recording.calls[0].y2, 40.0f);
    EXPECT_EQ(picked.outcome, PickOutcome::kNoWholeCells);
  }
}

TEST_F(PickingTest, ZeroSizedScreenOrViewPicksNoCorners) {
  // A zero width on the screen, then in the view extent: each call still draws its rectangle, two
  // in all, and no grid.
  SetScreen(0, 600);
  EXPECT_EQ(SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize).outcome, PickOutcome::kNoWholeCells);
  SetScreen(1000, 600);
  SetOrthoExtent(0.0f, 600.0f);
  EXPECT_EQ(SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize).outcome, PickOutcome::kNoWholeCells);
  EXPECT_EQ(RectangleCount(), 2);
  EXPECT_EQ(Lines(true).size(), 0u);
}

TEST_F(PickingTest, CellsTooSmallToSeeDrawOnlyTheOutline) {
  m_cellSize = 0.01f;  // 26000 cells across the drag
  const PickedSquare picked = SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  // At 0.01 units per cell the lines would be far less than a pixel apart, so only the outline is
  // drawn; 26000 cells of 0.01 cover the 260 pixels, ending at 660.
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_EQ(m_recording.calls[0].x2, 660.0f);
  EXPECT_EQ(picked.corner2.x, 10.0f - (660.0f - 500.0f));

  // Cells two pixels wide still get their borders.
  m_recording.calls.clear();
  m_cellSize = 2.0f;
  SelectDraggedSquare(400.0f, 300.0f, 20.0f, 20.0f, m_cellSize);
  // A 20-pixel drag with 2-unit cells is 10 cells, so there are 11 vertical lines.
  EXPECT_EQ(Lines(true).size(), 11u);
}

TEST_F(PickingTest, MissingCameraOrRendererPicksNothing) {
  m_game.SetRoot(game::address::CameraRoot, 0);
  EXPECT_EQ(SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize).outcome, PickOutcome::kNothing);
  m_game.SetRoot(game::address::CameraRoot, m_camera);
  m_game.SetRoot(game::address::RendererRoot, 0);
  EXPECT_EQ(SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize).outcome, PickOutcome::kNothing);
  // Neither missing object leads to any draw.
  EXPECT_TRUE(m_recording.calls.empty());
}

// Outside the free camera's top-down view the pixels have no ground under
// them: the square is still drawn, but no corner is picked, whatever the
// cell size.
TEST_F(PickingTest, PerspectiveViewDrawsTheSquareButPicksNoCorners) {
  m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 0);
  // A whole-cell size and zero both give kNotOrthographic; only the last run, zero, is left in the
  // recording.
  const float sizes[] = {m_cellSize, 0.0f};
  for (float size : sizes) {
    SCOPED_TRACE(testing::Message() << "cell size " << size);
    m_recording.calls.clear();
    const PickedSquare picked = SelectDraggedSquare(500.0f, 300.0f, 260.0f, -120.0f, size);
    EXPECT_EQ(picked.outcome, PickOutcome::kNotOrthographic);
    EXPECT_EQ(RectangleCount(), 1);
  }
  EXPECT_EQ(Lines(true).size(), 0u);  // the zero size's raw square
}

// The gate, driven through GUI frames: a drag picks only when it began over
// the game view (not over a GUI window); its release sets the last corner;
// the finished square stays drawn until a request starts.
TEST_F(PickingTest, DragSelectionFollowsTheGuiDrag) {
  HeadlessImGui gui;
  DragSelection selection;
  // Pressed over a GUI window and dragged off it: nothing is picked.
  gui.MoveMouse(100.0f, 100.0f);
  gui.Frame([] {});
  gui.SetButton(0, true);
  gui.Frame([] {});
  // The first Update argument, true on the press frame, marks the press as over a GUI window, so
  // the drag that follows never picks.
  EXPECT_EQ(selection.Update(true, false, m_cellSize).outcome, PickOutcome::kNothing);
  gui.MoveMouse(600.0f, 400.0f);
  gui.Frame([] {});
  EXPECT_EQ(selection.Update(false, false, m_cellSize).outcome, PickOutcome::kNothing);
  gui.SetButton(0, false);
  gui.Frame([] {});
  EXPECT_EQ(selection.Update(false, false, m_cellSize).outcome, PickOutcome::kNothing);
  EXPECT_TRUE(m_recording.calls.empty());
  EXPECT_FALSE(selection.Kept());

  // Pressed over the game: not dragged yet, nothing drawn.
  gui.MoveMouse(400.0f, 300.0f);
  gui.SetButton(0, true);
  gui.Frame([] {});
  // The press frame itself draws and picks nothing, even over the game.
  EXPECT_EQ(selection.Update(false, false, m_cellSize).outcome, PickOutcome::kNothing);
  EXPECT_TRUE(m_recording.calls.empty());

  gui.MoveMouse(660.0f, 180.0f);
  gui.Frame([] {});
  // Dragged to (660, 180), which is 260 across and 120 up: the same square as the first test, with
  // corner 2 at x -190.
  PickedSquare picked = selection.Update(false, false, m_cellSize);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x1, 400.0f);
  EXPECT_EQ(m_recording.calls[0].x2, 700.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 0.0f);
  EXPECT_EQ(picked.outcome, PickOutcome::kCorners);
  EXPECT_EQ(picked.corner2.x, -190.0f);

  // Released further on: the square ends where the button came up.
  m_recording.calls.clear();
  gui.MoveMouse(780.0f, 180.0f);
  gui.SetButton(0, false);
  gui.Frame([] {});
  // Released at (780, 180): 380 pixels is 3.8 cells, which rounds to 4, so the end is at 800 and
  // corner 2 at x 10 - 300 = -290.
  picked = selection.Update(false, false, m_cellSize);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x2, 800.0f);
  EXPECT_EQ(picked.corner2.x, -290.0f);

  // Afterwards it stays drawn, even with the mouse elsewhere, and picks
  // nothing more.
  m_recording.calls.clear();
  gui.MoveMouse(10.0f, 10.0f);
  gui.Frame([] {});
  // The kept square is redrawn with its end at 800, while the outcome is kNothing.
  EXPECT_EQ(selection.Update(false, false, m_cellSize).outcome, PickOutcome::kNothing);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x2, 800.0f);

  // A request starts: nothing drawn, and a drag during it picks nothing.
  m_recording.calls.clear();
  gui.SetButton(0, true);
  gui.Frame([] {});
  // The second argument being true means a request is running: the kept square is gone and this
  // drag draws nothing.
  EXPECT_EQ(selection.Update(false, true, m_cellSize).outcome, PickOutcome::kNothing);
  gui.MoveMouse(300.0f, 300.0f);
  gui.Frame([] {});
  EXPECT_EQ(selection.Update(false, true, m_cellSize).outcome, PickOutcome::kNothing);
  gui.SetButton(0, false);
  gui.Frame([] {});
  EXPECT_EQ(selection.Update(false, false, m_cellSize).outcome, PickOutcome::kNothing);
  EXPECT_TRUE(m_recording.calls.empty());
  // The request cleared the kept square for good.
  EXPECT_FALSE(selection.Kept());
}

}  // namespace
