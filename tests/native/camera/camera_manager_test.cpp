/*
 * Tests the free camera manager against a FakeGame that holds a game camera, view settings and a
 * renderer, with the platform's key and memory-protection calls replaced by fakes. Construction
 * builds a top-down pose above the game camera. ToggleFreeCamera patches four bytes of game code
 * and flips the game's view between perspective and orthographic. UpdateMovement moves the pose
 * from the held keys and applies a requested view size, while PublishPose and WriteTransform hand
 * the pose over to the game's camera thread. Missing game objects, another build's bytes and
 * refused protection changes are covered too.
 */
#include "camera/camera_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/platform.h"
#include "game/game_build.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"

namespace {

using game::Address;

// One recorded call to the fake protection change, kept in call order.
struct ProtectCall {
  Address address;
  std::uint32_t size;
  std::uint32_t protection;
};

// Keys held down, and a memory manager that records protection changes and
// can refuse the first or the second change of a write.
struct FakeSystem {
  std::set<int> keysDown;
  std::vector<ProtectCall> protectCalls;
  // refuseUnprotect refuses the call that lifts protection, and refuseRestore the one that puts it
  // back; FakeProtect tells the two apart by the call before.
  bool refuseUnprotect = false;
  bool refuseRestore = false;
  std::uint32_t currentProtection = 0x20;  // execute-read, like game code
};
// The platform hooks take plain functions, so the fakes reach the fixture's FakeSystem through
// this pointer, which SetUp sets.
FakeSystem* g_system = nullptr;

bool FakeKeyDown(int key) { return g_system->keysDown.count(key) != 0; }

Result FakeProtect(Address address, std::uint32_t size, std::uint32_t protection, std::uint32_t* previous) {
  // A call counts as restoring when the call recorded just before it asked for
  // kPageExecuteReadWrite, since a write lifts the protection first and then restores it.
  const bool restoring =
      !g_system->protectCalls.empty() && g_system->protectCalls.back().protection == kPageExecuteReadWrite;
  // Recorded before the refusal check, so a refused call still counts in protectCalls.
  g_system->protectCalls.push_back({address, size, protection});
  if (restoring ? g_system->refuseRestore : g_system->refuseUnprotect)
    return SystemFailure(kErrorAccessDenied, "changing the protection");
  *previous = g_system->currentProtection;
  // Only a granted call changes the protection, and the previous value handed back is what the
  // restore asks for: 0x20 in PatchBytesAreWrittenWithTheProtectionLiftedAndPutBack.
  g_system->currentProtection = protection;
  return Result();
}

class CameraManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_system = &m_system;
    g_platform.keyDown = &FakeKeyDown;
    g_platform.protectMemory = &FakeProtect;

    const FakeGame::View view = m_game.AddView(0, 0);
    m_camera = view.camera;
    m_viewSettings = view.viewSettings;
    m_renderer = view.renderer;
    // Game input starts active, which UpdateMovement needs before it moves anything (see
    // MovementNeedsGameInputAndTheFreeCamera).
    m_game.Set<std::uint8_t>(m_renderer + game::offset::RendererInputActive, 1);
    // Some game camera pose, position (gx, gy, gz) in row 3.
    float gameMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 120.5f, 33.25f, -870.0f, 1};
    // The construction test expects the free camera to start from this position, 120.5, 33.25,
    // -870, raised by 10 in y to 43.25.
    std::memcpy(game::ToPointer(m_camera + game::offset::CameraMatrix), gameMatrix, sizeof gameMatrix);
    // The patch site starts with the game's own bytes, which ToggleFreeCamera checks before it
    // writes.
    std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), game::value::kFreeCameraOffBytes, 4);
  }

  // The four bytes at the patch site as they are now.
  std::vector<std::uint8_t> PatchSiteBytes() const {
    const auto* bytes = static_cast<const std::uint8_t*>(game::ToPointer(game::address::FreeCameraPatchSite));
    return {bytes, bytes + 4};
  }

  FakeGame m_game;
  FakeSystem m_system;
  Address m_camera = 0;
  Address m_viewSettings = 0;
  Address m_renderer = 0;
  ScopedPlatform m_platform;
};

// x, y and z are compared within 1e-6 because the pose comes from angles; w must match exactly.
void ExpectRow(const float* row, float x, float y, float z, float w) {
  EXPECT_NEAR(x, row[0], 1e-6f);
  EXPECT_NEAR(y, row[1], 1e-6f);
  EXPECT_NEAR(z, row[2], 1e-6f);
  EXPECT_EQ(w, row[3]);
}

// The game takes the pose as last published, never the one being edited,
// and records its number only when it wrote the game's matrix.
TEST_F(CameraManagerTest, TheGameTakesThePublishedPoseAndRecordsItsNumber) {
  LogCapture quiet;
  CameraManager manager;
  float destination[16] = {};
  // With the free camera off, WriteTransform leaves both the destination and the taken number
  // alone.
  manager.WriteTransform(destination);
  EXPECT_EQ(manager.TakenPose(), 0u) << "off: nothing written, nothing taken";
  manager.ToggleFreeCamera();
  // Edits the working pose without publishing it.
  manager.GetCamera().transform[3][0] = 11.0f;
  manager.WriteTransform(destination);
  EXPECT_EQ(destination[12], 120.5f) << "an edit not yet published";
  // The write after the toggle took the start pose, which is numbered above zero.
  const std::uint32_t first = manager.TakenPose();
  EXPECT_GT(first, 0u);
  const std::uint32_t pose = manager.PublishPose();
  EXPECT_GT(pose, first);
  EXPECT_EQ(manager.TakenPose(), first) << "published, not yet taken";
  // Now the published pose is taken: x is the edited 11 and its number is recorded.
  manager.WriteTransform(destination);
  EXPECT_EQ(destination[12], 11.0f);
  EXPECT_EQ(manager.TakenPose(), pose);
  // Movement publishes what it moved, the panel's height included.
  manager.GetCamera().transform[3][1] = 77.0f;
  m_system.keysDown = {'A'};
  // 'A' moves along x only, so y keeps the panel's 77 and x matches the moved pose.
  manager.UpdateMovement();
  manager.WriteTransform(destination);
  EXPECT_EQ(destination[13], 77.0f);
  EXPECT_EQ(destination[12], manager.GetCamera().transform[3][0]);
  EXPECT_GT(manager.TakenPose(), pose);
}

using CameraPoseHandOverTest = CameraManagerTest;

// The worker publishes poses whose 16 floats all hold the pose's number
// while the game's camera thread takes them: every matrix the game gets is
// one whole pose, and the number recorded is that pose's.
TEST_F(CameraPoseHandOverTest, TheGameNeverTakesHalfAPose) {
  LogCapture quiet;
  CameraManager manager;
  manager.ToggleFreeCamera();
  std::atomic<bool> stop{false};
  bool torn = false;
  bool wrongNumber = false;
  bool wentBack = false;
  // Stands in for the game's camera thread: it takes the latest pose and checks it while the main
  // thread keeps publishing.
  std::thread camera([&] {
    std::uint32_t last = 0;
    while (!stop.load()) {
      float matrix[16];
      manager.WriteTransform(matrix);
      const std::uint32_t taken = manager.TakenPose();
      // Pose 1 is the start pose; from 2 on, pose n holds n - 1 everywhere.
      if (taken >= 2) {
        // A whole pose has 16 equal floats; any float unlike the first means the matrix mixes two
        // poses.
        for (float value : matrix) torn = torn || value != matrix[0];
        // Only this thread records: what it reads back is what it wrote.
        wrongNumber = wrongNumber || static_cast<std::uint32_t>(matrix[0]) + 1 != taken;
      }
      // The pose numbers taken must never go down from one take to the next.
      wentBack = wentBack || taken < last;
      last = taken;
    }
  });
  float(&transform)[4][4] = manager.GetCamera().transform;
  // Until the camera thread has taken many poses: a torn read needs a
  // publication to begin between its two looks at the sequence.
  for (int pose = 1; pose < 400000; ++pose) {
    for (auto& row : transform) {
      // Every pose number up to 400000 is exact as a float, so the number read back from the
      // matrix is exact too.
      for (float& value : row) value = static_cast<float>(pose);
    }
    manager.PublishPose();
  }
  stop.store(true);
  camera.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(wrongNumber);
  EXPECT_FALSE(wentBack);
}

TEST_F(CameraManagerTest, ConstructionBuildsTheTopDownPoseAboveTheGameCamera) {
  LogCapture log;
  CameraManager manager;
  const CameraState& camera = manager.GetCamera();

  // Construction logs exactly these two lines and nothing else.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Initializing Camera Manager", "Camera Manager initialized"}));

  EXPECT_EQ(100.0f, camera.speed);
  // The top-down pose: pitch -90 and yaw 180 degrees, multiplied by 0.017453292, that is, stored
  // in radians.
  EXPECT_EQ(-90.0f * 0.017453292f, camera.pitch);
  EXPECT_EQ(180.0f * 0.017453292f, camera.yaw);
  EXPECT_EQ(0.0f, camera.roll);
  EXPECT_EQ(120.5f, camera.position.x);
  // 33.25 from the game camera plus 10: the free camera starts 10 units above it.
  EXPECT_EQ(43.25f, camera.position.y);
  EXPECT_EQ(-870.0f, camera.position.z);
  // Rows 0 to 2 hold the axes: -x, then +z, then +y.
  ExpectRow(camera.transform[0], -1, 0, 0, 0);
  ExpectRow(camera.transform[1], 0, 0, 1, 0);
  ExpectRow(camera.transform[2], 0, 1, 0, 0);
  // The w of the position row is 0, not the game matrix's 1.
  ExpectRow(camera.transform[3], 120.5f, 43.25f, -870.0f, 0);
  EXPECT_FALSE(manager.IsEnabled());
}

TEST_F(CameraManagerTest, OffAfterConstructionLeavesTheGameAlone) {
  CameraManager manager;
  float destination[16];
  // Each float is distinct, so any change made by WriteTransform would show.
  for (int i = 0; i < 16; ++i) destination[i] = static_cast<float>(i) + 0.5f;
  float before[16];
  std::memcpy(before, destination, sizeof before);
  manager.WriteTransform(destination);
  EXPECT_EQ(0, std::memcmp(before, destination, sizeof before));

  m_system.keysDown = {'W', 'A'};
  const CameraState saved = manager.GetCamera();
  manager.UpdateMovement();
  // Keys are held but nothing moves while the camera is off, and the patch site keeps the game's
  // bytes.
  EXPECT_EQ(0, std::memcmp(&saved, &manager.GetCamera(), sizeof saved));
  EXPECT_EQ(game::value::kFreeCameraOffBytes[0], PatchSiteBytes()[0]);
}

TEST_F(CameraManagerTest, OneToggleHandsThePoseToTheGameAndSwitchesToOrthographic) {
  // A view size of 77 before the toggle, to show that the toggle sets its own.
  m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 77.0f);
  CameraManager manager;
  manager.ToggleFreeCamera();

  EXPECT_TRUE(manager.IsEnabled());
  EXPECT_EQ((std::vector<std::uint8_t>{0x90, 0x90, 0x90, 0x90}), PatchSiteBytes());
  EXPECT_TRUE(game::ViewOrthographic(m_viewSettings));
  // Toggling on sets the orthographic size to 500, whatever it was before.
  EXPECT_EQ(500.0f, game::OrthoSize(m_viewSettings));

  float destination[4][4] = {};
  manager.WriteTransform(&destination[0][0]);
  ExpectRow(destination[0], -1, 0, 0, 0);
  ExpectRow(destination[1], 0, 0, 1, 0);
  ExpectRow(destination[2], 0, 1, 0, 0);
  // The game gets the construction pose unchanged, with w 0 in the last row.
  ExpectRow(destination[3], 120.5f, 43.25f, -870.0f, 0);
}

// Another build's bytes at the patch site are not overwritten: one error
// line, and neither the free camera nor the game's view switches.
TEST_F(CameraManagerTest, ToggleLeavesOtherBytesAtThePatchSiteAndTheViewAlone) {
  // Differs from the expected bytes in the first and third positions, as the expected-versus-found
  // log line shows.
  const std::uint8_t other[4] = {0x8B, 0x44, 0x24, 0x08};
  std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), other, 4);
  CameraManager manager;
  // Captured after construction, so only the toggle's lines are checked.
  LogCapture log;
  manager.ToggleFreeCamera();
  EXPECT_FALSE(manager.IsEnabled());
  EXPECT_EQ((std::vector<std::uint8_t>{0x8B, 0x44, 0x24, 0x08}), PatchSiteBytes());
  EXPECT_FALSE(game::ViewOrthographic(m_viewSettings));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"This game build is not supported: the free-camera patch site at "
                                                  "0x1065540: expected 8A 44 8A 08, found 8B 44 24 08"});
}

TEST_F(CameraManagerTest, TwoTogglesRestoreTheCodeAndInvertTheGameFlagBack) {
  // The game's flag is inverted, not set from the free camera's state.
  for (const bool startsOrthographic : {false, true}) {
    SCOPED_TRACE(startsOrthographic ? "game view orthographic" : "game view perspective");
    game::SetViewOrthographic(m_viewSettings, startsOrthographic);
    CameraManager manager;
    manager.ToggleFreeCamera();
    EXPECT_EQ(!startsOrthographic, game::ViewOrthographic(m_viewSettings));
    // A size changed while the camera is on is not kept: the second toggle still leaves 500.
    m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 1234.0f);
    manager.ToggleFreeCamera();

    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_EQ((std::vector<std::uint8_t>{0x8A, 0x44, 0x8A, 0x08}), PatchSiteBytes());
    EXPECT_EQ(startsOrthographic, game::ViewOrthographic(m_viewSettings));
    EXPECT_EQ(500.0f, game::OrthoSize(m_viewSettings));
    float destination[16] = {};
    manager.WriteTransform(destination);
    // Once off again, WriteTransform leaves the zeroed destination alone.
    EXPECT_EQ(0.0f, destination[12]);
  }
}

// The panel only asks for the view's size: the game's view changes on the
// worker's pass, and the panel is shown the asked size until then, and
// afterwards what the game's view holds, the game's own changes included.
TEST_F(CameraManagerTest, TheViewSizeAskedForReachesTheGameOnlyThroughTheWorker) {
  m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 500.0f);
  CameraManager manager;
  float shown = 0.0f;
  // Before any request, the shown size is the game's 500.
  ASSERT_TRUE(manager.ShownViewSize(&shown));
  EXPECT_EQ(shown, 500.0f);
  manager.RequestViewSize(640.0f);
  EXPECT_EQ(game::OrthoSize(m_viewSettings), 500.0f);
  ASSERT_TRUE(manager.ShownViewSize(&shown));
  EXPECT_EQ(shown, 640.0f);
  manager.UpdateMovement();
  EXPECT_EQ(game::OrthoSize(m_viewSettings), 640.0f);
  // The game changes its own size after the request was applied; the panel keeps showing 640 until
  // the next worker pass reads the game again.
  m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 90.0f);
  ASSERT_TRUE(manager.ShownViewSize(&shown));
  EXPECT_EQ(shown, 640.0f);
  manager.UpdateMovement();
  ASSERT_TRUE(manager.ShownViewSize(&shown));
  EXPECT_EQ(shown, 90.0f);
  // Applied once: the game's own size stays on the next passes.
  manager.UpdateMovement();
  EXPECT_EQ(game::OrthoSize(m_viewSettings), 90.0f);
}

// Without view settings the panel has no size to show, and an asked size
// changes nothing in the game.
TEST_F(CameraManagerTest, NoViewSettingsNoViewSize) {
  m_game.Set<float>(m_viewSettings + game::offset::ViewSettingsOrthoSize, 500.0f);
  // A zero camera root leaves the fake game with no camera, and so no view settings to reach
  // through it.
  m_game.SetRoot(game::address::CameraRoot, 0);
  CameraManager manager;
  float shown = 0.0f;
  EXPECT_FALSE(manager.ShownViewSize(&shown));
  manager.RequestViewSize(640.0f);
  manager.UpdateMovement();
  EXPECT_FALSE(manager.ShownViewSize(&shown));
  EXPECT_EQ(game::OrthoSize(m_viewSettings), 500.0f);
}

TEST_F(CameraManagerTest, PatchBytesAreWrittenWithTheProtectionLiftedAndPutBack) {
  CameraManager manager;
  manager.ToggleFreeCamera();
  // Exactly two changes: a lift to kPageExecuteReadWrite for the four patch bytes, then a restore
  // to the protection reported before.
  ASSERT_EQ(2u, m_system.protectCalls.size());
  EXPECT_EQ(game::address::FreeCameraPatchSite, m_system.protectCalls[0].address);
  EXPECT_EQ(4u, m_system.protectCalls[0].size);
  EXPECT_EQ(kPageExecuteReadWrite, m_system.protectCalls[0].protection);
  EXPECT_EQ(0x20u, m_system.protectCalls[1].protection);
}

TEST_F(CameraManagerTest, RefusedPatchWriteStillSwitchesTheView) {
  // The lift is refused, so the patch bytes stay the game's, yet the manager counts itself on and
  // the view still turns orthographic.
  m_system.refuseUnprotect = true;
  CameraManager manager;
  manager.ToggleFreeCamera();
  EXPECT_TRUE(manager.IsEnabled());
  EXPECT_EQ((std::vector<std::uint8_t>{0x8A, 0x44, 0x8A, 0x08}), PatchSiteBytes());
  EXPECT_TRUE(game::ViewOrthographic(m_viewSettings));
}

TEST_F(CameraManagerTest, WriteProtectedBytesReportsBothProtectionChanges) {
  struct Case {
    const char* name;
    bool refuseUnprotect, refuseRestore;
    std::uint32_t count;
    bool expectedResult, expectWritten;
  };
  // A refused lift writes nothing and makes no restore call; a refused restore comes after the
  // bytes are written, so they are there but the result still fails.
  const Case cases[] = {
      {"aligned word", false, false, 4, true, true},
      {"odd length", false, false, 7, true, true},
      {"protection refused", true, false, 4, false, false},
      {"restore refused", false, true, 4, false, true},
  };
  const std::uint8_t source[7] = {1, 2, 3, 4, 5, 6, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh 16-byte block for each case, so the byte just past the count is expected to stay 0.
    const Address destination = m_game.Allocate(16);
    // Clears the recorded calls and both refusals before this case sets its own.
    m_system = {};
    m_system.refuseUnprotect = c.refuseUnprotect;
    m_system.refuseRestore = c.refuseRestore;
    EXPECT_EQ(c.expectedResult, CameraManager::WriteProtectedBytes(destination, source, c.count).Ok());
    const bool written = std::memcmp(game::ToPointer(destination), source, c.count) == 0;
    EXPECT_EQ(c.expectWritten, written);
    EXPECT_EQ(0, game::Read<std::uint8_t>(destination + c.count));
    EXPECT_EQ(c.refuseUnprotect ? 1u : 2u, m_system.protectCalls.size());
  }
}

TEST_F(CameraManagerTest, KeysMoveAlongTheCameraAxesByATenthPerTick) {
  struct Case {
    const char* name;
    std::set<int> keys;
    float speed;
    float dx, dz;
  };
  // With the top-down pose: up is world +z, right is world -x.
  const Case cases[] = {
      {"W", {'W'}, 100.0f, 0.0f, 0.1f},
      {"S", {'S'}, 100.0f, 0.0f, -0.1f},
      {"A", {'A'}, 100.0f, 0.1f, 0.0f},
      {"D", {'D'}, 100.0f, -0.1f, 0.0f},
      {"W and D", {'W', 'D'}, 100.0f, -0.1f, 0.1f},
      {"W and S cancel", {'W', 'S'}, 100.0f, 0.0f, 0.0f},
      {"A and D cancel", {'A', 'D'}, 100.0f, 0.0f, 0.0f},
      {"all four cancel", {'W', 'A', 'S', 'D'}, 100.0f, 0.0f, 0.0f},
      {"faster", {'W'}, 2500.0f, 0.0f, 2.5f},
      {"speed zero", {'W', 'D'}, 0.0f, 0.0f, 0.0f},
      {"negative speed reverses W", {'W'}, -100.0f, 0.0f, -0.1f},
      {"negative speed reverses A", {'A'}, -100.0f, -0.1f, 0.0f},
      {"other keys", {'Q', 'E', ' '}, 100.0f, 0.0f, 0.0f},
  };
  // Each tick moves speed times 0.001: at 100 a tick moves 0.1, so ten ticks move 1.0; at 2500 a
  // tick moves 2.5, and a negative speed moves backwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's manager finds the game's own bytes, as the first one did.
    std::memcpy(game::ToPointer(game::address::FreeCameraPatchSite), game::value::kFreeCameraOffBytes, 4);
    CameraManager manager;
    manager.ToggleFreeCamera();
    CameraState& camera = manager.GetCamera();
    manager.SetWantedSpeed(c.speed);
    const CameraState before = camera;
    m_system.keysDown = c.keys;
    for (int tick = 0; tick < 10; ++tick) manager.UpdateMovement();

    EXPECT_NEAR(before.transform[3][0] + 10 * c.dx, camera.transform[3][0], 1e-3f);
    EXPECT_NEAR(before.transform[3][1], camera.transform[3][1], 1e-3f);
    EXPECT_NEAR(before.transform[3][2] + 10 * c.dz, camera.transform[3][2], 1e-3f);
    EXPECT_EQ(0.0f, camera.transform[3][3]);
    // Only the position row moves.
    EXPECT_EQ(0, std::memcmp(before.transform, camera.transform, 3 * sizeof camera.transform[0]));
  }
}

TEST_F(CameraManagerTest, StepIsFormedInDoublePrecision) {
  CameraManager manager;
  manager.ToggleFreeCamera();
  CameraState& camera = manager.GetCamera();
  ASSERT_EQ(1.0f, camera.transform[1][2]);
  // 0.1 is not exact as a float, which makes the rounding of the sum show.
  camera.transform[3][2] = 0.1f;
  manager.SetWantedSpeed(123.456f);
  m_system.keysDown = {'W'};
  manager.UpdateMovement();
  // 0.001 times 123.456 is about 0.123; it is formed in double and rounded to float only after 0.1
  // is added.
  EXPECT_EQ(static_cast<float>(static_cast<double>(0.1f) + 0.001 * static_cast<double>(123.456f)),
            camera.transform[3][2]);
  // Single precision would round the product before the sum, to another float.
  EXPECT_NE(0.1f + 0.001f * 123.456f, camera.transform[3][2]);
}

TEST_F(CameraManagerTest, MovementNeedsGameInputAndTheFreeCamera) {
  m_system.keysDown = {'W', 'A'};
  CameraManager manager;
  const CameraState start = manager.GetCamera();

  manager.UpdateMovement();  // free camera off
  EXPECT_EQ(0, std::memcmp(&start, &manager.GetCamera(), sizeof start));

  manager.ToggleFreeCamera();
  m_game.Set<std::uint8_t>(m_renderer + game::offset::RendererInputActive, 0);
  manager.UpdateMovement();  // game input inactive
  EXPECT_EQ(0, std::memcmp(&start, &manager.GetCamera(), sizeof start));

  m_game.Set<std::uint8_t>(m_renderer + game::offset::RendererInputActive, 1);
  manager.UpdateMovement();
  // With input back on, 'W' changes z.
  EXPECT_NE(start.transform[3][2], manager.GetCamera().transform[3][2]);

  // The pose survives switching off and on again.
  const float moved = manager.GetCamera().transform[3][2];
  // Off, then a movement pass that must not move anything, then on again: the pose is kept across
  // all three.
  manager.ToggleFreeCamera();
  manager.UpdateMovement();
  manager.ToggleFreeCamera();
  EXPECT_EQ(moved, manager.GetCamera().transform[3][2]);
}

TEST_F(CameraManagerTest, MissingGameObjectsAreReportedAndChangeNothing) {
  {
    SCOPED_TRACE("no camera at construction");
    // With a zero camera root, construction has no game camera to start from.
    m_game.SetRoot(game::address::CameraRoot, 0);
    LogCapture log;
    CameraManager manager;
    EXPECT_TRUE(log.Contains("No game camera: the free camera starts at the world origin"));
    ExpectRow(manager.GetCamera().transform[0], -1, 0, 0, 0);
    // The rotation still comes from the fixed angles; only the position falls back to the origin.
    ExpectRow(manager.GetCamera().transform[3], 0, 0, 0, 0);

    manager.ToggleFreeCamera();
    EXPECT_FALSE(manager.IsEnabled());
    // No protection call is made, so nothing at the patch site is touched.
    EXPECT_TRUE(m_system.protectCalls.empty());
    EXPECT_EQ(game::value::kFreeCameraOffBytes[0], PatchSiteBytes()[0]);
    EXPECT_TRUE(log.Contains("No game camera: the free camera stays off"));
  }
  m_game.SetRoot(game::address::CameraRoot, m_camera);
  {
    SCOPED_TRACE("no view settings at a toggle");
    CameraManager manager;
    manager.ToggleFreeCamera();
    ASSERT_TRUE(manager.IsEnabled());
    // The camera's view-settings call now returns 0, so the second toggle finds no view settings.
    m_game.SetVirtualResult(m_camera, game::offset::CameraViewSettingsOperation, 0);
    LogCapture log;
    manager.ToggleFreeCamera();
    EXPECT_TRUE(manager.IsEnabled());
    // The on bytes stay in place and the free camera stays on, with just this one log line.
    EXPECT_EQ(game::value::kFreeCameraOnBytes[0], PatchSiteBytes()[0]);
    EXPECT_EQ((std::vector<std::string>{"No view settings: the free camera stays on"}), log.Lines());
  }
}

TEST_F(CameraManagerTest, MissingRendererIsReportedOncePerAbsence) {
  CameraManager manager;
  manager.ToggleFreeCamera();
  m_system.keysDown = {'W'};
  const float start = manager.GetCamera().transform[3][2];
  LogCapture log;

  m_game.SetRoot(game::address::RendererRoot, 0);
  // Five passes with no renderer: nothing moves and only one line is logged.
  for (int tick = 0; tick < 5; ++tick) manager.UpdateMovement();
  EXPECT_EQ(start, manager.GetCamera().transform[3][2]);
  EXPECT_EQ(1u, log.Lines().size());

  m_game.SetRoot(game::address::RendererRoot, m_renderer);
  // The renderer's return ends the absence, and losing it again starts a new one that logs once
  // more.
  manager.UpdateMovement();
  m_game.SetRoot(game::address::RendererRoot, 0);
  manager.UpdateMovement();
  manager.UpdateMovement();
  const auto lines = log.Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("No renderer: the free camera does not move", lines[0]);
  EXPECT_EQ(lines[0], lines[1]);
}

}  // namespace
