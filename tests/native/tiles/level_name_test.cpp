/*
 * Checks how LevelShortName picks a short level name from the loaded level's path and second
 * string. It also checks that a missing level object gives false and leaves the output untouched,
 * and how SafeFolderName makes a name fit for a folder.
 */
#include "tiles/level_name.h"

#include <gtest/gtest.h>

#include "support/fake_game.h"

namespace {

TEST(LevelNameTest, ShortNameIsTheLastPathPartOrTheSecondString) {
  struct Case {
    const char* path;
    const char* second;
    const char* name;
  };
  // A trailing slash leaves an empty last part, and that empty part is taken as the name with no
  // fallback. A path with no slash, or no path at all, falls back to the second string, and a null
  // second string then gives an empty name.
  const Case cases[] = {
      {"Levels/Sample/Sample", "Other", "Sample"},
      {"Levels/MP_Subway/", "Other", ""},
      {"Flat", "Second", "Second"},
      {nullptr, "Second", "Second"},
      {"Flat", nullptr, ""},
  };
  for (const Case& c : cases) {
    FakeGame game;
    game.LoadLevel(c.path, c.second);
    std::string name = "unchanged";
    ASSERT_TRUE(LevelShortName(&name));
    EXPECT_EQ(name, c.name) << (c.path ? c.path : "(none)");
  }
}

TEST(LevelNameTest, NoLevelObjectGivesNoName) {
  FakeGame game;
  std::string name = "unchanged";
  EXPECT_FALSE(LevelShortName(&name));
  game.LoadLevel("Levels/A/B", "C");
  // Zeroing the level-context pointer inside the game context makes the level object unreachable
  // again after a level was loaded.
  game.Set<game::Address>(
      game.Get<game::Address>(game::address::GameContextRoot) + game::offset::GameContextLevelContext, 0);
  EXPECT_FALSE(LevelShortName(&name));
  EXPECT_EQ(name, "unchanged");
}

TEST(LevelNameTest, SafeFolderNameReplacesWhatFileNamesCannotHold) {
  // Reserved file-name characters, control bytes and each byte of a multi-byte UTF-8 character
  // each become one underscore; an empty name, "." and ".." become "unnamed", while "..." and a
  // leading dot are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"MP_Subway", "MP_Subway"},
      {"Sample Level-2 (v1.0)", "Sample Level-2 (v1.0)"},
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("tab\there\x01\x1f", 10), "tab_here__"},
      {"caf\xc3\xa9", "caf__"},
      {"", "unnamed"},
      {".", "unnamed"},
      {"..", "unnamed"},
      {"...", "..."},
      {".hidden", ".hidden"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(SafeFolderName(name), folder) << name;
}

}  // namespace
