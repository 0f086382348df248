#include "camera/picking.h"
#include "overlay/drag_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/game_host.h"
#include "overlay/headless_imgui.h"
#include "support/fake_game.h"

namespace {

using game::Address;

constexpr Address kDrawer = 0x30ff0000;

struct DrawCall {
  bool rectangle;
  float x1, y1, x2, y2;
  std::uint32_t colour;
};

struct Recording {
  std::vector<DrawCall> calls;
  int drawerFetches = 0;
  std::vector<Address> viewUpdates;
};
Recording* g_recording = nullptr;

Address FakeGetDebugDrawer() {
  ++g_recording->drawerFetches;
  return kDrawer;
}

void Record(bool rectangle, Address drawer, const float* a, const float* b, std::uint32_t colour) {
  EXPECT_EQ(drawer, kDrawer);
  g_recording->calls.push_back({rectangle, a[0], a[1], b[0], b[1], colour});
}

// A 1000 x 600 screen showing 1000 x 600 world units: one unit per pixel.
class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recording = &m_recording;

    m_renderer = m_game.Allocate(256);
    m_camera = m_game.Allocate(1024);
    m_game.SetRoot(game::address::RendererRoot, m_renderer);
    m_game.SetRoot(game::address::CameraRoot, m_camera);
    SetScreen(1000, 600);
    SetOrthoExtent(1000.0f, 600.0f);
    m_game.Set<float>(m_camera + game::offset::CameraViewX, 10.0f);
    m_game.Set<float>(m_camera + game::offset::CameraViewZ, 20.0f);
    m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 1);

    game::g_gameCalls.getDebugDrawer = &FakeGetDebugDrawer;
    game::g_gameCalls.drawRectangle = [](Address d, const float* a, const float* b, std::uint32_t c) {
      Record(true, d, a, b, c);
    };
    game::g_gameCalls.drawLine = [](Address d, const float* a, const float* b, std::uint32_t c) {
      Record(false, d, a, b, c);
    };
    game::g_gameCalls.updateView = [](Address view) { g_recording->viewUpdates.push_back(view); };

    SetPoints(kSentinel);
  }
  void TearDown() override { g_recording = nullptr; }

  void SetScreen(std::uint32_t width, std::uint32_t height) {
    m_game.Set<std::uint32_t>(m_renderer + game::offset::RendererScreenWidth, width);
    m_game.Set<std::uint32_t>(m_renderer + game::offset::RendererScreenHeight, height);
  }
  void SetOrthoExtent(float width, float height) {
    m_game.Set<float>(m_camera + game::offset::CameraOrthoWidth, width);
    m_game.Set<float>(m_camera + game::offset::CameraOrthoHeight, height);
  }
  static void SetPoints(float value) {
    for (int k = 0; k < 4; ++k) ClickWorldPoint[k] = DragWorldPoint[k] = value;
  }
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

  static constexpr float kSentinel = 12345.0f;
  FakeGame m_game;
  float m_cellSize = 100.0f;
  Recording m_recording;
  Address m_renderer = 0;
  Address m_camera = 0;
};

TEST_F(PickingTest, DragSnapsToWholeCellsDrawsGridAndConvertsCorners) {
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);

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
  EXPECT_EQ(m_recording.drawerFetches, 9);

  // Right of the centre is world -x, above it world +z.
  EXPECT_EQ(ClickWorldPoint[0], 110.0f);
  EXPECT_EQ(ClickWorldPoint[1], 20.0f);
  EXPECT_EQ(DragWorldPoint[0], -190.0f);
  EXPECT_EQ(DragWorldPoint[1], 320.0f);
  EXPECT_EQ(ClickWorldPoint[2], 0.0f);
  EXPECT_EQ(ClickWorldPoint[3], 0.0f);
  EXPECT_EQ(DragWorldPoint[2], 0.0f);
  EXPECT_EQ(DragWorldPoint[3], 0.0f);
}

TEST_F(PickingTest, SquareFollowsTheDragDirectionAndRoundsHalvesAway) {
  struct Case {
    float dx, dy;
    float endX, endY;  // relative to the start
    int lines;         // each way
  };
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
    SelectDraggedSquare(400.0f, 300.0f, c.dx, c.dy, m_cellSize);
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
    EXPECT_EQ(ClickWorldPoint[0], 10.0f - (400.0f - 500.0f));
    EXPECT_EQ(ClickWorldPoint[1], 20.0f);
    EXPECT_EQ(DragWorldPoint[0], 10.0f - (400.0f + c.endX - 500.0f));
    EXPECT_EQ(DragWorldPoint[1], 20.0f - c.endY);
  }
}

TEST_F(PickingTest, DragShorterThanHalfACellGivesOnlyTheRectangleAndEqualCorners) {
  SelectDraggedSquare(400.0f, 300.0f, 40.0f, 10.0f, m_cellSize);
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_TRUE(m_recording.calls[0].rectangle);
  EXPECT_EQ(m_recording.calls[0].x2, 400.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 300.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ClickWorldPoint[k], DragWorldPoint[k]);
  EXPECT_EQ(ClickWorldPoint[0], 110.0f);
}

TEST_F(PickingTest, ScreenCentreIsTheCameraPosition) {
  SelectDraggedSquare(500.0f, 300.0f, 100.0f, 100.0f, m_cellSize);
  EXPECT_EQ(ClickWorldPoint[0], 10.0f);
  EXPECT_EQ(ClickWorldPoint[1], 20.0f);
  EXPECT_EQ(ClickWorldPoint[2], 0.0f);
  EXPECT_EQ(ClickWorldPoint[3], 0.0f);
}

TEST_F(PickingTest, UnequalScalesAcrossAndDown) {
  // Two units per pixel across, three down; the square uses the horizontal scale.
  SetOrthoExtent(2000.0f, 1800.0f);
  SelectDraggedSquare(400.0f, 300.0f, 60.0f, 60.0f, m_cellSize);  // 120 units: one cell
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x2, 450.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 350.0f);
  EXPECT_EQ(DragWorldPoint[0], 10.0f - (450.0f - 500.0f) * 2.0f);
  EXPECT_EQ(DragWorldPoint[1], 20.0f - (350.0f - 300.0f) * 3.0f);
}

TEST_F(PickingTest, NegativeCellSizeDrawsNoLinesButSnapsLikeThePositiveSize) {
  m_cellSize = -100.0f;
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_EQ(m_recording.calls[0].x2, 700.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 0.0f);
  EXPECT_EQ(ClickWorldPoint[0], 110.0f);
  EXPECT_EQ(DragWorldPoint[0], -190.0f);
  EXPECT_EQ(DragWorldPoint[1], 320.0f);
}

TEST_F(PickingTest, CellSizeWithoutWholeCellsShowsTheRawSquareAndKeepsTheCorners) {
  const float sizes[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float size : sizes) {
    SCOPED_TRACE(testing::Message() << "cell size " << size);
    m_recording.calls.clear();
    m_cellSize = size;
    SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
    ASSERT_EQ(m_recording.calls.size(), 1u);
    EXPECT_TRUE(m_recording.calls[0].rectangle);
    EXPECT_EQ(m_recording.calls[0].x2, 660.0f);
    EXPECT_EQ(m_recording.calls[0].y2, 40.0f);
    EXPECT_EQ(ClickWorldPoint[0], kSentinel);
    EXPECT_EQ(DragWorldPoint[1], kSentinel);
  }
}

TEST_F(PickingTest, ZeroSizedScreenOrViewLeavesTheCornersAlone) {
  SetScreen(0, 600);
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  SetScreen(1000, 600);
  SetOrthoExtent(0.0f, 600.0f);
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  EXPECT_EQ(RectangleCount(), 2);
  EXPECT_EQ(Lines(true).size(), 0u);
  EXPECT_EQ(ClickWorldPoint[0], kSentinel);
}

TEST_F(PickingTest, CellsTooSmallToSeeDrawOnlyTheOutline) {
  m_cellSize = 0.01f;  // 26000 cells across the drag
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  ASSERT_EQ(m_recording.calls.size(), 1u);
  EXPECT_EQ(m_recording.calls[0].x2, 660.0f);
  EXPECT_EQ(DragWorldPoint[0], 10.0f - (660.0f - 500.0f));

  // Cells two pixels wide still get their borders.
  m_recording.calls.clear();
  m_cellSize = 2.0f;
  SelectDraggedSquare(400.0f, 300.0f, 20.0f, 20.0f, m_cellSize);
  EXPECT_EQ(Lines(true).size(), 11u);
}

TEST_F(PickingTest, MissingCameraOrRendererPicksNothing) {
  m_game.SetRoot(game::address::CameraRoot, 0);
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  m_game.SetRoot(game::address::CameraRoot, m_camera);
  m_game.SetRoot(game::address::RendererRoot, 0);
  SelectDraggedSquare(400.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  EXPECT_TRUE(m_recording.calls.empty());
  EXPECT_EQ(ClickWorldPoint[0], kSentinel);
}

// The free camera's axes: right = world -x, up = world +z, back = world +y,
// so the view looks straight down.
class PerspectivePickingTest : public PickingTest {
 protected:
  void SetUp() override {
    PickingTest::SetUp();
    m_game.Set<std::uint32_t>(m_camera + game::offset::CameraIsOrthographic, 0);
    m_game.Set<std::uint32_t>(m_renderer + game::offset::RendererAspectWidth, 1600);
    m_game.Set<std::uint32_t>(m_renderer + game::offset::RendererAspectHeight, 900);
    const float toWorld[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 7, 8, 9, 1};
    SetMatrix(game::offset::CameraToWorld, toWorld);
    float projection[16] = {};
    projection[0] = 0.5f;
    projection[5] = 0.25f;
    SetMatrix(game::offset::CameraProjection, projection);
  }
  void SetMatrix(Address member, const float values[16]) {
    for (int k = 0; k < 16; ++k) m_game.Set<float>(m_camera + member + 4 * k, values[k]);
  }
};

TEST_F(PerspectivePickingTest, RayThroughTheCentreIsTheViewingDirection) {
  SelectDraggedSquare(500.0f, 300.0f, 260.0f, -120.0f, m_cellSize);
  EXPECT_EQ(ClickWorldPoint[0], 0.0f);
  EXPECT_EQ(ClickWorldPoint[1], -1.0f);
  EXPECT_EQ(ClickWorldPoint[2], 0.0f);
  EXPECT_EQ(ClickWorldPoint[3], 0.0f);
  // The aspect ratio went to the view (+88 of the view at +80) before the update.
  EXPECT_EQ(m_game.Get<float>(m_camera + game::offset::CameraAspect), 1600.0f / 900.0f);
  ASSERT_EQ(m_recording.viewUpdates.size(), 1u);
  EXPECT_EQ(m_recording.viewUpdates[0], m_camera + 80);
  // The preview is drawn in a perspective view too.
  EXPECT_EQ(RectangleCount(), 1);
}

TEST_F(PerspectivePickingTest, OffCentreRayIsNormalised) {
  // Right edge, middle height: camera-space ray (2, 0, -1) -> world (-2, -1, 0) / sqrt 5.
  float out[4];
  ScreenToWorldDirection(m_camera, 1000.0f, 300.0f, out);
  const float length = std::sqrt(5.0f);
  EXPECT_FLOAT_EQ(out[0], -2.0f / length);
  EXPECT_FLOAT_EQ(out[1], -1.0f / length);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  // Top edge: ray y = 1 / 0.25 = 4 along camera up (world +z).
  ScreenToWorldDirection(m_camera, 500.0f, 0.0f, out);
  EXPECT_FLOAT_EQ(out[1], -1.0f / std::sqrt(17.0f));
  EXPECT_FLOAT_EQ(out[2], 4.0f / std::sqrt(17.0f));
}

TEST_F(PerspectivePickingTest, ZeroAndInfiniteDirections) {
  float out[4] = {1, 1, 1, 1};
  const float zero[16] = {};
  SetMatrix(game::offset::CameraToWorld, zero);
  ScreenToWorldDirection(m_camera, 100.0f, 100.0f, out);
  for (float v : out) EXPECT_EQ(v, 0.0f);

  const float toWorld[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 7, 8, 9, 1};
  SetMatrix(game::offset::CameraToWorld, toWorld);
  m_game.Set<float>(m_camera + game::offset::CameraProjection, 0.0f);  // P[0][0]
  ScreenToWorldDirection(m_camera, 100.0f, 100.0f, out);
  for (float v : out) EXPECT_TRUE(std::isnan(v));
}

TEST_F(PerspectivePickingTest, MissingRendererKeepsThePoints) {
  m_game.SetRoot(game::address::RendererRoot, 0);
  const Address view = m_camera + 80;
  m_game.Set<float>(view + 88, 3.0f);
  EXPECT_FALSE(UpdateViewAspect(view));
  EXPECT_EQ(m_game.Get<float>(view + 88), 3.0f);
  EXPECT_TRUE(m_recording.viewUpdates.empty());

  m_game.SetRoot(game::address::RendererRoot, m_renderer);
  EXPECT_TRUE(UpdateViewAspect(view));
  EXPECT_EQ(m_game.Get<float>(view + 88), 1600.0f / 900.0f);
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
  selection.Update(true, false, m_cellSize);
  gui.MoveMouse(600.0f, 400.0f);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  gui.SetButton(0, false);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  EXPECT_TRUE(m_recording.calls.empty());
  EXPECT_EQ(ClickWorldPoint[0], kSentinel);
  EXPECT_FALSE(selection.Kept());

  // Pressed over the game: not dragged yet, nothing drawn.
  gui.MoveMouse(400.0f, 300.0f);
  gui.SetButton(0, true);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  EXPECT_TRUE(m_recording.calls.empty());

  gui.MoveMouse(660.0f, 180.0f);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x1, 400.0f);
  EXPECT_EQ(m_recording.calls[0].x2, 700.0f);
  EXPECT_EQ(m_recording.calls[0].y2, 0.0f);
  EXPECT_EQ(DragWorldPoint[0], -190.0f);

  // Released further on: the square ends where the button came up.
  m_recording.calls.clear();
  gui.MoveMouse(780.0f, 180.0f);
  gui.SetButton(0, false);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x2, 800.0f);
  const float lastCorner = DragWorldPoint[0];
  EXPECT_EQ(lastCorner, -290.0f);

  // Afterwards it stays drawn, the points as they were, even with the
  // mouse elsewhere.
  m_recording.calls.clear();
  gui.MoveMouse(10.0f, 10.0f);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  ASSERT_FALSE(m_recording.calls.empty());
  EXPECT_EQ(m_recording.calls[0].x2, 800.0f);
  EXPECT_EQ(DragWorldPoint[0], lastCorner);

  // A request starts: nothing drawn, and a drag during it picks nothing.
  m_recording.calls.clear();
  gui.SetButton(0, true);
  gui.Frame([] {});
  selection.Update(false, true, m_cellSize);
  gui.MoveMouse(300.0f, 300.0f);
  gui.Frame([] {});
  selection.Update(false, true, m_cellSize);
  gui.SetButton(0, false);
  gui.Frame([] {});
  selection.Update(false, false, m_cellSize);
  EXPECT_TRUE(m_recording.calls.empty());
  EXPECT_EQ(DragWorldPoint[0], lastCorner);
  EXPECT_FALSE(selection.Kept());
}

}  // namespace
