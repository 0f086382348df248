#include "commands/bare_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/check.h"
#include "platform/desktop.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

TEST(BareForm, IsOneFolderWithAtMostNoOpen) {
  const struct {
    std::vector<std::string> arguments;
    bool windowsNames;
    bool bare;
    std::vector<std::string> folders;
    bool open;
  } cases[] = {
      {{"/home/u/Vantorel/MP_Sim"}, false, true, {"/home/u/Vantorel/MP_Sim"}, true},
      {{"--no-open", "MP_Sim"}, false, true, {"MP_Sim"}, false},
      {{"MP_Sim", "--no-open"}, false, true, {"MP_Sim"}, false},
      // Explorer quotes a path with spaces; a trailing backslash inside the
      // quotes escapes the closing one.
      {{"\"C:\\Users\\Zo\xC3\xAB\\My Vantorel\\MP_Sim\""},
       true,
       true,
       {"C:\\Users\\Zo\xC3\xAB\\My Vantorel\\MP_Sim"},
       true},
      {{"C:\\Vantorel\\MP_Sim\""}, true, true, {"C:\\Vantorel\\MP_Sim"}, true},
      // cmd's tab completion quotes a folder with its trailing backslash,
      // which escapes the quote: what follows joins the same argument.
      {{"C:\\My Vantorel\\MP_Sim\" --no-open"}, true, true, {"C:\\My Vantorel\\MP_Sim"}, false},
      {{"C:\\My Vantorel\\MP_Sim\"\t--no-open  D:\\MP_Two"},
       true,
       true,
       {"C:\\My Vantorel\\MP_Sim", "D:\\MP_Two"},
       false},
      {{"C:\\MP_Sim\" --force"}, true, false, {}, true},
      // On Linux a quote is part of a name.
      {{"odd\""}, false, true, {"odd\""}, true},
      {{"odd\" --no-open"}, false, true, {"odd\" --no-open"}, true},
      {{}, false, false, {}, true},
      {{"--no-open"}, false, false, {}, true},
      {{"\"\""}, true, false, {}, true},
      {{"build"}, false, false, {}, true},
      {{"check"}, true, false, {}, true},
      {{"view"}, false, false, {}, true},
      {{"build", "MP_Sim", "-o", "out"}, false, false, {}, true},
      // Several folders dropped at once are built in turn.
      {{"MP_Sim", "other"}, false, true, {"MP_Sim", "other"}, true},
      {{"C:\\V\\MP_Sim", "--no-open", "C:\\V\\MP_Two"}, true, true, {"C:\\V\\MP_Sim", "C:\\V\\MP_Two"}, false},
      {{"MP_Sim", "--force"}, false, false, {}, true},
      {{"--version"}, false, false, {}, true},
      {{"-h"}, true, false, {}, true},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    const std::optional<BareForm> form = ReadBareForm(c.arguments, c.windowsNames);
    ASSERT_EQ(form.has_value(), c.bare) << shown;
    if (!form) continue;
    EXPECT_EQ(form->folders, c.folders) << shown;
    EXPECT_EQ(form->open, c.open) << shown;
  }
}

TEST(BareForm, BuildsBesideTheFolder) {
  const struct {
    const char* folder;
    bool windowsNames;
    const char* output;  // empty: refused
  } cases[] = {
      {"/home/u/Vantorel/MP_Sim", false, "/home/u/Vantorel/MP_Sim-map"},
      {"/home/u/Vantorel/MP_Sim/", false, "/home/u/Vantorel/MP_Sim-map"},
      {"/home/u/Vantorel/MP_Sim//", false, "/home/u/Vantorel/MP_Sim-map"},
      {"/MP_Sim", false, "/MP_Sim-map"},
      {"/", false, ""},
      {"", false, ""},
      {"MP_Sim", false, ""},
      {"/home/u/Vantorel/..", false, ""},
      // A backslash is a name's byte on Linux.
      {"/home/u/MP\\Sim\\", false, "/home/u/MP\\Sim\\-map"},
      {"C:\\Users\\Zo\xC3\xAB\\Vantorel\\MP_Sim", true, "C:\\Users\\Zo\xC3\xAB\\Vantorel\\MP_Sim-map"},
      {"C:\\Vantorel\\MP_Sim\\", true, "C:\\Vantorel\\MP_Sim-map"},
      {"C:\\Vantorel\\MP_Sim\\\\", true, "C:\\Vantorel\\MP_Sim-map"},
      {"C:/Vantorel/MP_Sim/", true, "C:/Vantorel/MP_Sim-map"},
      {"D:\\MP_Sim", true, "D:\\MP_Sim-map"},
      {"C:\\", true, ""},
      {"C:", true, ""},
      {"\\\\?\\C:\\", true, ""},
      {"\\\\?\\C:\\Vantorel\\MP_Sim\\", true, "\\\\?\\C:\\Vantorel\\MP_Sim-map"},
      {"\\\\server\\share", true, ""},
      {"\\\\server\\share\\", true, ""},
      {"\\\\server\\share\\MP_Sim", true, "\\\\server\\share\\MP_Sim-map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BareOutputText(c.folder, c.windowsNames), c.output)
        << c.folder << (c.windowsNames ? " (Windows)" : " (Linux)");
  }
}

TEST(BareForm, ReplacesOnlyItsOwnBuildsAndWaitsOnlyInItsOwnConsole) {
  EXPECT_EQ(DecideBareOutput(false, false), BareOutputAction::kBuild);
  EXPECT_EQ(DecideBareOutput(true, true), BareOutputAction::kReplace);
  EXPECT_EQ(DecideBareOutput(true, false), BareOutputAction::kRefuse);
  const struct {
    unsigned long processes;
    bool inputIsConsole;
    bool waits;
  } cases[] = {
      {1, true, true},    // started from Explorer: the window is its own
      {2, true, false},   // started from a shell, which keeps the window
      {0, false, false},  // no console at all
      {1, false, false},  // input redirected: no key can come
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaitsForKey(c.processes, c.inputIsConsole), c.waits) << c.processes << " " << c.inputIsConsole;
  }
}

// The tool given only a folder, as a drop on the program gives it.
class BareBuildTest : public maptest::TwoMapLevelTest {};

TEST_F(BareBuildTest, BuildsBesideTheLevelAndReplacesOnlyItsOwnBuild) {
  const fs::path out = scratch / "MP_Sim-map";
  // With a trailing separator inside quotes: on Windows the closing quote
  // reaches the tool after the backslash.
  const std::string dropped =
      "'" + level.string() + std::string(1, static_cast<char>(fs::path::preferred_separator)) + "'";
  maptest::ToolRun run = maptest::RunTool("--no-open " + dropped, scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(maptest::ReadJson(out / "map.json")["maps"].size(), 2u);
  EXPECT_TRUE(fs::is_regular_file(out / "index.html"));
  maptest::ExpectNoLeftovers(scratch);

  // Again: the earlier build is replaced, as --force would.
  fs::remove_all(level / "map2");
  run = maptest::RunTool("--no-open " + level.string(), scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("replacing the earlier build in " + out.string()), std::string::npos) << run.err;
  EXPECT_EQ(maptest::ReadJson(out / "map.json")["maps"].size(), 1u);
  maptest::ExpectNoLeftovers(scratch);

  // Anything else there is left alone, with one line.
  fs::remove_all(out);
  fs::create_directory(out);
  maptest::WriteTile(out / "mine.tga", 2, 2, std::vector<std::uint8_t>(12, 7), 255);
  const std::string before = Listing(out);
  run = maptest::RunTool("--no-open " + level.string(), scratch);
  EXPECT_EQ(run.status, 2) << run.err;
  // One line, whichever line end the system writes.
  std::erase(run.err, '\r');
  EXPECT_EQ(run.err, "vantorel-map: " + out.string() +
                         " exists and is not a map vantorel-map built: move it away, or build elsewhere with: "
                         "vantorel-map build FOLDER -o OUT\n");
  EXPECT_EQ(Listing(out), before);
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BareBuildTest, AMapFolderBuiltAloneStaysOutOfItsLevelsBuild) {
  // The map folder's build lands beside it, inside the level folder.
  maptest::ToolRun run = maptest::RunTool("--no-open " + (level / "map1").string(), scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(maptest::ReadJson(level / "map1-map" / "map.json")["maps"].size(), 1u);
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 0);
  run = maptest::RunTool("--no-open " + level.string(), scratch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("map1-map"), std::string::npos) << run.err;
  EXPECT_EQ(maptest::ReadJson(scratch / "MP_Sim-map" / "map.json")["maps"].size(), 2u);
  // Any other folder there is still named.
  fs::create_directory(level / "notes");
  run = maptest::RunTool("--no-open " + level.string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("notes"), std::string::npos) << run.err;
}

TEST_F(BareBuildTest, SaysWhatToGiveForTheVantorelFolderOrNoFolder) {
  const fs::path vantorel = scratch / "Vantorel";
  fs::create_directory(vantorel);
  fs::rename(level, vantorel / "MP_Sim");
  maptest::ToolRun run = maptest::RunTool("--no-open " + vantorel.string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(vantorel.string() + " holds level folders (MP_Sim), not map folders: give one level folder, " +
                         (vantorel / "MP_Sim").string()),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(scratch / "Vantorel-map"));
  maptest::ExpectNoLeftovers(scratch);

  run = maptest::RunTool("--no-open " + (scratch / "nothing").string(), scratch);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find((scratch / "nothing").string() + " is not a folder: give a level folder"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(scratch / "nothing-map"));
}

}  // namespace
}  // namespace vmap
