/*
 * Tests ApplyLevelCaptureSettings, which follows pointers from fixed roots in a loaded level to
 * three settings objects (scene, context and distance) and writes seven values into them. The
 * first test checks each value at its offset. The second breaks one link per case, using
 * FreedUnreadable to report pointers at kFreed as unreadable, and checks the number of warnings
 * and which objects still got their values.
 */
#include <gtest/gtest.h>

#include "base/platform.h"
#include "game/level_capture_settings.h"
#include "support/fake_game.h"
#include "support/log_capture.h"
#include "support/scoped_platform.h"

namespace {

TEST(LevelCaptureSettings, SevenStoresLandAtTheirOffsets) {
  FakeGame fake;
  LogCapture log;
  const auto level = fake.LoadLevel("Levels/MP_Sim/MP_Sim", "MP_Sim");
  // Offset 84 is given a nonzero value first to show that the store writes 0 rather than leaving
  // it alone.
  fake.Set<std::uint32_t>(level.sceneSettings + 84, 0xDEADBEEF);
  game::ApplyLevelCaptureSettings();
  EXPECT_EQ(fake.Get<std::int32_t>(level.sceneSettings + 80), 4096);
  EXPECT_EQ(fake.Get<float>(level.sceneSettings + 104), 500.0f);
  EXPECT_EQ(fake.Get<std::uint32_t>(level.sceneSettings + 84), 0u);
  EXPECT_EQ(fake.Get<float>(level.contextSettings + 36), 4000.0f);
  EXPECT_EQ(fake.Get<std::uint8_t>(level.contextSettings + 66), 1);
  EXPECT_EQ(fake.Get<float>(level.distance + 20), 1000.0f);
  EXPECT_EQ(fake.Get<float>(level.distance + 24), 1000.0f);
  // Neighbouring bytes stay untouched.
  EXPECT_EQ(fake.Get<std::uint8_t>(level.contextSettings + 65), 0);
  // Byte 66 is a one-byte store, so its neighbours at 65 and 67 must stay 0.
  EXPECT_EQ(fake.Get<std::uint8_t>(level.contextSettings + 67), 0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(LevelCaptureSettings, MissingObjectsAreSkippedWithOneWarningEach) {
  struct Case {
    const char* name;
    void (*breakLevel)(FakeGame&, const FakeGame::Level&);
    int warnings;
    bool sceneWritten;
    bool contextWritten;
    bool distanceWritten;
  };
  // Losing the game context or the level context costs both the scene and the context settings and
  // warns twice. Every other break costs one object and warns once. The distance settings come
  // from their own root.
  const Case cases[] = {
      {"no game context", [](FakeGame& f, const FakeGame::Level&) { f.SetRoot(game::address::GameContextRoot, 0); }, 2,
       false, false, true},
      {"no level context", [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.gameContext + 16, 0); },
       2, false, false, true},
      {"no level scene", [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.sceneOwner + 24, 0); }, 1,
       false, true, true},
      {"no scene settings",
       [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.levelScene + 35208, 0); }, 1, false, true,
       true},
      {"no context settings",
       [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.settingsOwner + 784, 0); }, 1, true, false,
       true},
      {"no distance root", [](FakeGame& f, const FakeGame::Level&) { f.SetRoot(game::address::DistanceRoot, 0); }, 1,
       true, true, false},
      // Pointers into memory that is not there (freed, or another build's
      // layout) are not followed: a read there would end the test.
      {"freed level scene",
       [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.sceneOwner + 24, kFreed); }, 1, false, true,
       true},
      {"freed scene settings",
       [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.levelScene + 35208, kFreed + 0x100); }, 1,
       false, true, true},
      {"freed context settings",
       [](FakeGame& f, const FakeGame::Level& l) { f.Set<std::uint32_t>(l.settingsOwner + 784, kFreed + 0x200); }, 1,
       true, false, true},
      {"freed distance settings",
       [](FakeGame& f, const FakeGame::Level&) { f.SetRoot(game::address::DistanceRoot, kFreed); }, 1, true, true,
       false},
  };
  const ScopedPlatform platform;
  // With this query, pointers at or past kFreed read as memory that is not there, so the code
  // under test skips them instead of reading.
  g_platform.queryAccess = &FreedUnreadable;
  for (const Case& c : cases) {
    // A fresh game for each case, so each break starts from a whole level.
    FakeGame fake;
    LogCapture log;
    const auto level = fake.LoadLevel("Levels/A/A", "A");
    c.breakLevel(fake, level);
    game::ApplyLevelCaptureSettings();
    EXPECT_EQ(static_cast<int>(log.Lines().size()), c.warnings) << c.name << ": " << log.Text();
    for (std::uint16_t colour : log.Colours()) EXPECT_EQ(colour, kLogColourWarning) << c.name;
    // Each object is checked through one of its values: 4096 for the scene, 4000 for the context,
    // 1000 for the distance.
    EXPECT_EQ(fake.Get<std::int32_t>(level.sceneSettings + 80) == 4096, c.sceneWritten) << c.name;
    EXPECT_EQ(fake.Get<float>(level.contextSettings + 36) == 4000.0f, c.contextWritten) << c.name;
    EXPECT_EQ(fake.Get<float>(level.distance + 20) == 1000.0f, c.distanceWritten) << c.name;
  }
}

}  // namespace
