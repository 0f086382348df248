#include "base/focused_keys.h"

#include <gtest/gtest.h>

#include "base/platform.h"
#include "support/scoped_platform.h"

namespace {

bool g_keyDown = false;
bool g_focus = true;

// A key as the game sees it, step by step: whether it is held and whether
// the game is in front, and whether it counts.
TEST(FocusedKeysTest, OnlyPressesBegunWithTheFocusCount) {
  const ScopedPlatform platform;
  g_platform.keyDown = [](int) { return g_keyDown; };
  g_platform.gameHasFocus = [] { return g_focus; };
  const struct {
    const char* what;
    bool down;
    bool focus;
    bool counts;
  } steps[] = {
      {"up, in front", false, true, false},
      {"pressed in front", true, true, true},
      {"still held, another program in front", true, false, false},
      {"released", false, false, false},
      {"pressed in another program", true, false, false},
      {"still held when the game comes to the front", true, true, false},
      {"released in front", false, true, false},
      {"pressed again in front", true, true, true},
  };
  FocusedKeys keys;
  for (const auto& step : steps) {
    g_keyDown = step.down;
    g_focus = step.focus;
    EXPECT_EQ(keys.Down(0x70), step.counts) << step.what;
  }
  // Keys apart: one held from elsewhere does not hold back another.
  g_keyDown = true;
  g_focus = false;
  keys.Down('W');
  g_focus = true;
  EXPECT_FALSE(keys.Down('W'));
  EXPECT_TRUE(keys.Down('A'));
  EXPECT_FALSE(keys.Down(300));
}

}  // namespace
