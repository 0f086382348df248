#include "generation/level_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_game.h"

namespace {

TEST(LevelNameTest, ShortNameIsTheLastPathPartOrTheSecondString) {
  struct Case {
    const char* path;
    const char* second;
    const char* name;
  };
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
  game.Set<game::Address>(
      game.Get<game::Address>(game::address::GameContextRoot) + game::offset::GameContextLevelContext, 0);
  EXPECT_FALSE(LevelShortName(&name));
  EXPECT_EQ(name, "unchanged");
}

TEST(LevelNameTest, NamesWindowsTakesAsTheyAreStayAsTheyAre) {
  for (const std::string& name :
       std::vector<std::string>{"MP_Subway", "Sample Level-2 (v1.0)", ".hidden", " leading space", "CONSOLE", "COM10",
                                "LPT0", std::string(100, 'a')}) {
    EXPECT_EQ(SafeFolderName(name), name);
  }
}

// A mapped name keeps what it can of the original, ends in '~' and a hash,
// and is a name Windows takes as one folder of its own.
TEST(LevelNameTest, OtherNamesMapToAStableSafeNameOfTheirOwn) {
  const struct {
    std::string name;
    const char* kept;
  } cases[] = {
      {"MP_Sim.", "MP_Sim"},
      {"MP_Sim..", "MP_Sim"},
      {"MP_Sim ", "MP_Sim"},
      {"MP_Sim. . ", "MP_Sim"},
      {"CON", "_CON"},
      {"nul", "_nul"},
      {"Com1", "_Com1"},
      {"LPT9.level", "_LPT9.level"},
      {"AUX.", "_AUX"},
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("tab\there\x01\x1f", 10), "tab_here__"},
      {"caf\xc3\xa9", "caf__"},
      {"MP~Sim", "MP_Sim"},
      {"", "unnamed"},
      {".", "unnamed"},
      {"..", "unnamed"},
      {"...", "unnamed"},
      {std::string(101, 'b'), "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
      {std::string(300, 'c'), "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"},
  };
  std::set<std::string> folders = {"MP_Sim"};
  for (const auto& c : cases) {
    const std::string safe = SafeFolderName(c.name);
    SCOPED_TRACE(c.name);
    ASSERT_EQ(safe.size(), std::string(c.kept).size() + 17);
    EXPECT_EQ(safe.substr(0, safe.size() - 17), c.kept);
    EXPECT_EQ(safe[safe.size() - 17], '~');
    EXPECT_EQ(safe.find_first_not_of("0123456789abcdef", safe.size() - 16), std::string::npos);
    EXPECT_LE(safe.size(), kMaxFolderName);
    EXPECT_EQ(SafeFolderName(c.name), safe) << "stable";
    EXPECT_TRUE(folders.insert(safe).second) << "two levels share " << safe;
  }
  // The hash is part of the folder's name on disk: it must not change
  // between builds.
  EXPECT_EQ(SafeFolderName("MP_Sim."), "MP_Sim~ccc45745cf14940e");
}

// Windows takes names that differ only in case as one folder: the first
// level to claim a name keeps it, a later one in another case is told apart
// by its hash, and either finds the same folder on every run.
TEST(LevelNameTest, NamesThatDifferOnlyInCaseGetFoldersOfTheirOwn) {
  struct Case {
    const char* level;
    std::vector<std::string> existing;
    std::string folder;
  };
  const std::string hashed = LevelFolderName("mp_sim", {"MP_Sim"});
  const Case cases[] = {
      {"MP_Sim", {}, "MP_Sim"},
      {"MP_Sim", {"MP_Sim", "Other"}, "MP_Sim"},
      {"mp_sim", {}, "mp_sim"},
      {"mp_sim", {"MP_Sim"}, hashed},
      {"mp_sim", {"MP_Sim", hashed}, hashed},
      {"MP_Sim", {"mp_sim"}, LevelFolderName("MP_Sim", {"mp_sim"})},
      {"Caf\xc3\xa9", {"CAF\xc3\xa9"}, SafeFolderName("Caf\xc3\xa9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(LevelFolderName(c.level, c.existing), c.folder);
  }
  EXPECT_EQ(hashed.rfind("mp_sim~", 0), 0u);
  EXPECT_NE(LevelFolderName("MP_Sim", {"mp_sim"}), LevelFolderName("mp_sim", {"MP_Sim"}));
  EXPECT_NE(LevelFolderName("MP_Sim", {"mp_sim"}), "MP_Sim");
}

}  // namespace
