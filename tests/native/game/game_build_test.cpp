// The swap chain every Present compares with: read only through memory that
// is there, so a root holding no renderer (or a freed one) gives 0, not a
// fault.
#include <gtest/gtest.h>

#include "base/platform.h"
#include "game/game_build.h"
#include "support/fake_game.h"
#include "support/scoped_platform.h"

namespace {

TEST(GameHostTest, TheCheckedSwapChainIsReadOnlyThroughMemoryThatIsThere) {
  const ScopedPlatform platform;
  g_platform.queryAccess = &FreedUnreadable;
  const struct {
    const char* what;
    bool rendererThere;
    game::Address rendererRoot;  // used when no renderer is there
    game::Address expected;      // 1: the renderer's swap chain
  } cases[] = {
      {"a renderer", true, 0, 1},
      {"no renderer yet", false, 0, 0},
      {"a renderer in memory that is gone", false, kFreed + 0x40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGame fake;
    const game::Address swapChain = fake.Allocate(16);
    if (c.rendererThere) {
      const game::Address renderer = fake.Allocate(game::offset::RendererSwapChain + 4);
      fake.Set<std::uint32_t>(renderer + game::offset::RendererSwapChain, swapChain);
      fake.SetRoot(game::address::RendererRoot, renderer);
    } else {
      fake.SetRoot(game::address::RendererRoot, c.rendererRoot);
    }
    EXPECT_EQ(game::CheckedSwapChain(), c.expected == 1 ? swapChain : 0u);
  }
}

}  // namespace
