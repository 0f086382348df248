// Inside the simulated game, without the library: what the scenarios rely on
// when they make the game unfriendly. Hostile state is really bound at
// Present and reads back unchanged when nothing runs in between; the swap
// chain resizes (and refuses to while someone holds its back buffer); levels
// load and change; the debug drawer draws; the loader loads a library from
// another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim_api.h"
#include "sim_layout.h"

namespace {

using State = std::map<std::string, std::string>;

State ReadState(bool after) {
  std::vector<SimStateEntry> before(4096), behind(4096);
  const int count = SimReadPipelineState(before.data(), behind.data(), 4096);
  State state;
  for (int i = 0; i < count; ++i)
    state[after ? behind[i].name : before[i].name] = after ? behind[i].value : before[i].value;
  return state;
}

struct HostileCase {
  unsigned flags;
  const char* entry;  // an entry the flag must change
};

class SimGameTest : public ::testing::Test {
 protected:
  void TearDown() override { SimSetHostileState(0); }
};

TEST_F(SimGameTest, HostileStateIsBoundAtPresentAndReadsBackUnchangedWithNothingInBetween) {
  const State plain = ReadState(false);
  ASSERT_GT(plain.size(), 1000u);
  EXPECT_EQ(plain.at("GS shader"), "none");
  const HostileCase cases[] = {
      {kSimHostileOffscreenTarget, "OM render target 0"},
      {kSimHostileNoTarget, "OM render target 0"},
      {kSimHostileGeometryShader, "GS shader"},
      {kSimHostileTessellation, "DS shader"},
      {kSimHostileViewportScissor, "RS scissor count"},
      {kSimHostileStates, "OM depth-stencil state"},
      {kSimHostileUnorderedAccess, "CS unordered access view 0"},
      {kSimHostileStreamOutput, "SO target 0"},
      {kSimHostileBindings, "PS sampler 15"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(SimSetHostileState(c.flags));
    std::vector<SimStateEntry> before(4096), after(4096);
    const int count = SimReadPipelineState(before.data(), after.data(), 4096);
    ASSERT_GT(count, 0);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
      EXPECT_STREQ(before[i].value, after[i].value) << before[i].name;
      if (c.entry == std::string(before[i].name)) changed = plain.at(c.entry) != before[i].value;
    }
    EXPECT_TRUE(changed);
  }
}

TEST_F(SimGameTest, ResizeBuffersFollowsTheNewSizeAndFailsWhileTheBackBufferIsHeld) {
  const SimObjects& game = *SimGetObjects();
  ASSERT_TRUE(SimSetHostileState(kSimHostileOffscreenTarget | kSimHostileStates));
  std::int32_t result = -1;
  ASSERT_TRUE(SimResizeBuffers(640, 480, &result));
  EXPECT_EQ(result, 0);
  const std::uint32_t width = sim::Get<std::uint32_t>(game.renderer, sim::member::RendererScreenWidth);
  const std::uint32_t height = sim::Get<std::uint32_t>(game.renderer, sim::member::RendererScreenHeight);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  std::vector<std::uint8_t> frame(640 * 480 * 4);
  EXPECT_TRUE(SimCopyPresentedFrame(frame.data(), static_cast<unsigned>(frame.size())));

  // What a library keeping a view of the old back buffer would cause.
  ID3D11Texture2D* held = nullptr;
  ASSERT_TRUE(SUCCEEDED(game.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&held))));
  ASSERT_TRUE(SimResizeBuffers(800, 600, &result));
  EXPECT_NE(result, 0);
  held->Release();

  ASSERT_TRUE(SimResizeBuffers(800, 600, &result));
  EXPECT_EQ(result, 0);
  frame.resize(800 * 600 * 4);
  EXPECT_TRUE(SimCopyPresentedFrame(frame.data(), static_cast<unsigned>(frame.size())));
}

TEST_F(SimGameTest, LevelsLoadAndChangeUnderTheGameContextRoot) {
  ASSERT_TRUE(SimLoadLevel("Levels/XP_Test/XP_Test", "XP_Test"));
  const SimObjects& game = *SimGetObjects();
  const std::uint32_t root = sim::Get<std::uint32_t>(sim::AtFixed(sim::fixed::GameContextRoot), 0);
  EXPECT_EQ(root, reinterpret_cast<std::uintptr_t>(game.gameContext));
  const std::uint32_t levelContext = sim::Get<std::uint32_t>(game.gameContext, sim::member::GameContextLevelContext);
  const std::uint32_t levelObject = sim::Get<std::uint32_t>(sim::AtFixed(levelContext), sim::member::LevelContextLevel);
  const std::uint32_t name = sim::Get<std::uint32_t>(sim::AtFixed(levelObject), sim::member::LevelShortName);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(name)), "XP_Test");
  const std::uint8_t* first = game.levelObject;
  ASSERT_TRUE(SimLoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim"));
  EXPECT_NE(game.levelObject, first);
}

using GetDebugDrawer = void*(__cdecl*)();
using DebugRectangle = void(__attribute__((thiscall)) *)(void* drawer, const float* first, const float* second,
                                                         std::uint32_t colour);

TEST_F(SimGameTest, DebugDrawerDrawsWhatItIsGivenInTheNextFrame) {
  auto getDrawer = reinterpret_cast<GetDebugDrawer>(sim::AtFixed(sim::fixed::GetDebugDrawer));
  auto rectangle = reinterpret_cast<DebugRectangle>(sim::AtFixed(sim::fixed::DebugDrawerRectangle));
  const float first[2] = {100.0f, 100.0f}, second[2] = {200.0f, 160.0f};
  std::vector<std::uint8_t> frame(800 * 600 * 4);
  bool red = false;
  for (int attempt = 0; attempt < 10 && !red; ++attempt) {
    rectangle(getDrawer(), first, second, 0xFF0000FFu);  // bytes r 255, g 0, b 0, a 255
    ASSERT_TRUE(SimCopyPresentedFrame(frame.data(), static_cast<unsigned>(frame.size())));
    const std::uint8_t* p = &frame[(130u * 800u + 150u) * 4u];
    red = p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  EXPECT_TRUE(red);
  const std::uint8_t* outside = &frame[(130u * 800u + 250u) * 4u];
  EXPECT_FALSE(outside[0] == 255 && outside[1] == 0 && outside[2] == 0);
}

TEST_F(SimGameTest, InjectorLoadsALibraryFromAnotherProcess) {
  ASSERT_EQ(GetModuleHandleA("dbghelp.dll"), nullptr);
  // The loader takes a relative path in its current folder and checks the
  // file is there, so the system's library is named in full.
  char system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
  EXPECT_TRUE(SimInjectProduct((std::string(system) + "\\dbghelp.dll").c_str()));
  EXPECT_NE(GetModuleHandleA("dbghelp.dll"), nullptr);
  EXPECT_FALSE(SimInjectProduct("no-such-library.dll"));
}

}  // namespace
