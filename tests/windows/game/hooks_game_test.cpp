// Inside the simulated game: the hooks go into the game's code while its
// threads run, carry the free camera's pose and the fog switch into the game,
// keep frames coming through Present, and (taken out by the test, as the
// library never does) leave the code and the swap chain's table as they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/platform.h"
#include "base/platform_win.h"
#include "camera/camera_manager.h"
#include "detour/detour.h"
#include "game/game_build.h"
#include "game/game_calls_win.h"
#include "game/hooks.h"
#include "game/hooks_win.h"
#include "sim_api.h"
#include "sim_layout.h"
#include "support/scoped_platform.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes CodeAt(game::Address address) {
  const auto* bytes = static_cast<const std::uint8_t*>(game::ToPointer(address));
  return Bytes(bytes, bytes + 16);
}

game::Address PresentEntry() {
  const game::Address swapChain = game::SwapChain(game::Renderer());
  return game::ReadAddress(game::ReadAddress(swapChain) + game::kPresentEntry * 4);
}

// Takes every hook out again, so the next test finds the game as it was.
void TakeHooksOut() {
  const Result removed = detour::Uninitialize();
  // A test that never hooked leaves the engine not initialised: fine.
  if (!removed.Ok() && removed.Code() != detour::kNotInitialized) ADD_FAILURE() << removed.Text();
  const game::Address saved = g_savedPresent.load();
  if (saved != 0) SwapVirtualSlot(game::SwapChain(game::Renderer()), saved, game::kPresentEntry);
  g_savedPresent.store(0);
}

CameraManager* g_cameraManager = nullptr;
bool g_fogDisabled = false;

// Waits until the game's camera thread has made a few more updates.
bool WaitCameraUpdates(std::uint64_t count) {
  const std::uint64_t target = SimCameraUpdateCount() + count;
  for (int i = 0; i < 500 && SimCameraUpdateCount() < target; ++i) Sleep(5);
  return SimCameraUpdateCount() >= target;
}

using CameraUpdateFunction = void(__attribute__((thiscall)) *)(game::Address self, float* matrix);
using VisualEnvUpdateFunction = void(__attribute__((thiscall)) *)(void* self, std::uint32_t argument);

class HooksGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedCalls = game::g_gameCalls;
    UseWindowsPlatform();
    game::UseGameBuildCalls();
    m_cameraManager = std::make_unique<CameraManager>();
    g_cameraManager = m_cameraManager.get();
    g_fogDisabled = false;
    g_hookCalls.writeCameraTransform = [](float* matrix) { g_cameraManager->WriteTransform(matrix); };
    g_hookCalls.fogDisabled = [] { return g_fogDisabled; };
  }
  void TearDown() override {
    TakeHooksOut();
    g_hookCalls = {};
    if (m_cameraManager->IsEnabled()) m_cameraManager->ToggleFreeCamera();
    g_cameraManager = nullptr;
    game::g_gameCalls = m_savedCalls;
  }

  std::unique_ptr<CameraManager> m_cameraManager;
  game::GameCalls m_savedCalls;
  ScopedPlatform m_platform;
};

TEST_F(HooksGameTest, HooksCarryThePoseAndTheFogSwitchAndComeOutCleanly) {
  const Bytes cameraUpdateBefore = CodeAt(game::address::CameraUpdate);
  const Bytes visualEnvUpdateBefore = CodeAt(game::address::VisualEnvUpdate);
  const game::Address presentBefore = PresentEntry();

  UseGameHooks();
  InstallHooks();
  EXPECT_EQ(0xE9, CodeAt(game::address::CameraUpdate)[0]);
  EXPECT_EQ(0xE9, CodeAt(game::address::VisualEnvUpdate)[0]);
  EXPECT_EQ(game::ToAddress(reinterpret_cast<void*>(&PresentDetour)), PresentEntry());
  EXPECT_EQ(presentBefore, g_savedPresent.load());
  EXPECT_NE(0u, g_cameraUpdateTrampoline);
  EXPECT_NE(0u, g_visualEnvUpdateTrampoline);
  // The game goes on presenting through the detour.
  EXPECT_TRUE(SimWaitFrames(5, 5000));

  // Free camera on: every camera update the game makes now carries its pose.
  CameraManager& manager = *m_cameraManager;
  manager.ToggleFreeCamera();
  manager.GetCamera().transform[3][0] += 50.0f;
  // The game takes the pose once published, and records its number.
  const std::uint32_t pose = manager.PublishPose();
  ASSERT_TRUE(WaitCameraUpdates(3));
  EXPECT_EQ(pose, manager.TakenPose());
  float gameMatrix[16];
  std::memcpy(gameMatrix, game::ToPointer(game::CameraMatrix(game::Camera())), sizeof gameMatrix);
  EXPECT_EQ(0, std::memcmp(gameMatrix, manager.GetCamera().transform, sizeof gameMatrix));

  // A call of our own through the hooked function: the matrix it was given is
  // the free camera's when the game's function runs.
  float matrix[16] = {};
  reinterpret_cast<CameraUpdateFunction>(game::ToPointer(game::address::CameraUpdate))(game::Camera(), matrix);
  EXPECT_EQ(0, std::memcmp(matrix, manager.GetCamera().transform, sizeof matrix));

  // Fog: the game's update writes its value, the detour clears it after.
  alignas(4) std::uint8_t environment[sim::VisualEnvironmentSize] = {};
  const auto visualEnvUpdate =
      reinterpret_cast<VisualEnvUpdateFunction>(game::ToPointer(game::address::VisualEnvUpdate));
  g_fogDisabled = true;
  visualEnvUpdate(environment, 0);
  EXPECT_EQ(0u, game::Read<std::uint32_t>(game::ToAddress(environment) + sim::member::VisualEnvFog));
  g_fogDisabled = false;
  visualEnvUpdate(environment, 0);
  EXPECT_NE(0u, game::Read<std::uint32_t>(game::ToAddress(environment) + sim::member::VisualEnvFog));

  // Free camera off: the game's own pose comes back.
  manager.ToggleFreeCamera();
  ASSERT_TRUE(WaitCameraUpdates(3));
  std::memcpy(gameMatrix, game::ToPointer(game::CameraMatrix(game::Camera())), sizeof gameMatrix);
  EXPECT_NE(0, std::memcmp(gameMatrix, manager.GetCamera().transform, sizeof gameMatrix));

  TakeHooksOut();
  EXPECT_EQ(cameraUpdateBefore, CodeAt(game::address::CameraUpdate));
  EXPECT_EQ(visualEnvUpdateBefore, CodeAt(game::address::VisualEnvUpdate));
  EXPECT_EQ(presentBefore, PresentEntry());
  EXPECT_TRUE(SimWaitFrames(5, 5000));
  EXPECT_TRUE(WaitCameraUpdates(3));
}

}  // namespace
