// Runs the built tool on small captures of the simulated ground, as a user
// would, and checks what it leaves.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "manifest.h"
#include "test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

using maptest::ReadJson;
using maptest::RunTool;
using maptest::ToolRun;

// Fixture whose SetUp names three paths under a scratch folder named after the running test: level
// is the capture folder the tool is given, and out is the folder it is told to build into.
class BuildTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder takes the current test's name, so each test works on its own files.
    scratch = maptest::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    level = scratch / "MP_Sim";
    out = scratch / "out";
  }
  // A two-level capture of a 192-unit square, the second level on twice
  // the pixels per unit.
  void WriteTwoLevels(bool withRun) {
    // Coarse level: 3 cells of 64 units cover 192 units, and 48-px tiles make a 144-px image.
    maptest::CaptureSetup coarse;
    coarse.cells = 3;
    coarse.side = 48;
    coarse.cellSize = 64.0f;
    coarse.firstX = -70.5f;
    coarse.firstZ = 130.25f;
    coarse.withRun = withRun;
    coarse.levels = 2;
    // Fine starts as a copy of coarse, then doubles the cells and halves the cell size: 6 × 32
    // units is the same 192 units, and 6 × 48 px makes 288 px. Its first centre moves 16 units
    // (half a fine cell) so both levels share an edge: -70.5 - 32 = -102.5 = -86.5 - 16.
    maptest::CaptureSetup fine = coarse;
    fine.cells = 6;
    fine.cellSize = 32.0f;
    fine.firstX = coarse.firstX - 16.0f;
    fine.firstZ = coarse.firstZ - 16.0f;
    fine.level = 1;
    // Coarse is written as map1 and fine as map2, so the coarse level comes first in folder order.
    maptest::WriteCapture(level / "map1", coarse);
    maptest::WriteCapture(level / "map2", fine);
  }
  fs::path scratch, level, out;
};

TEST_F(BuildTest, StitchesEveryLevelOnTheGroundAndCutsWebTiles) {
  // Runs once for each source the tool reads; the manifest's "source" field must follow it.
  for (const bool withRun : {false, true}) {
    // Both folders are cleared so the second pass starts from nothing, since a run into an
    // existing build without --force exits 2.
    fs::remove_all(level);
    fs::remove_all(out);
    WriteTwoLevels(withRun);
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    ASSERT_EQ(manifest["maps"].size(), 2u);
    // Both levels cover one square with the cell size halving, so they form a single pyramid with
    // map1 first.
    ASSERT_EQ(manifest["pyramids"].size(), 1u) << manifest.dump(2);
    EXPECT_EQ(manifest["pyramids"][0]["maps"], nlohmann::json({"map1", "map2"}));
    for (const auto& map : manifest["maps"]) {
      EXPECT_EQ(map["source"], withRun ? "run.txt" : "info.txt");
      maptest::ExpectImageMatchesGround(out, map);
    }
    // map1 is 144 px: zoom 0 needs one 256-px tile, zoom 1 (map2) four.
    EXPECT_TRUE(fs::exists(out / "tiles/0/0/0/0.png"));
    EXPECT_TRUE(fs::exists(out / "tiles/0/1/1/1.png"));
    EXPECT_FALSE(fs::exists(out / "tiles/0/1/2/0.png"));
    EXPECT_EQ(manifest["pyramids"][0]["minZoom"], 0);
    EXPECT_EQ(manifest["pyramids"][0]["maxZoom"], 1);
    // A web tile of zoom 1 is map2's pixels, not map1's enlarged.
    vips::VImage tile = vips::VImage::new_from_file((out / "tiles/0/1/0/0.png").c_str());
    vips::VImage stitched = vips::VImage::new_from_file((out / "map2.png").c_str());
    // Compares the tile's first three bands, dropping any alpha, with map2's top-left 256 × 256; a
    // maximum difference of 0 means the pixels were copied exactly.
    EXPECT_EQ((tile.extract_band(0, vips::VImage::option()->set("n", 3)) - stitched.crop(0, 0, 256, 256)).abs().max(),
              0.0);
    // The viewer files are written beside the tiles on every build.
    for (const char* file : {"index.html", "map.js", "leaflet/leaflet.js", "leaflet/leaflet.css"}) {
      EXPECT_TRUE(fs::exists(out / file)) << file;
    }
  }
}

// A deleted tile still yields a full-size image, with that slot left transparent.
TEST_F(BuildTest, LeavesMissingTilesTransparentAndSaysSo) {
  WriteTwoLevels(false);
  fs::remove(level / "map1/grid_0_0.tga");
  // Even when quiet: -q silences progress, not problems.
  const ToolRun run = RunTool(level.string() + " -q -o " + out.string(), scratch);
  // Built, and said to be incomplete.
  ASSERT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("map1: missing grid_0_0.tga"), std::string::npos) << run.err;
  vips::VImage image = vips::VImage::new_from_file((out / "map1.png").c_str());
  ASSERT_EQ(image.bands(), 4);
  // Row 0, column 0 is the bottom-right tile.
  EXPECT_EQ(image.getpoint(143, 143)[3], 0.0);
  EXPECT_EQ(image.getpoint(95, 143)[3], 255.0);
  EXPECT_EQ(ReadJson(out / "map.json")["maps"][0]["missingTiles"], nlohmann::json({"grid_0_0.tga"}));
}

// The capture is written with alpha 77 in every tile, so a kept alpha band shows that exact value.
TEST_F(BuildTest, MakesTilesOpaqueUnlessAskedToKeepAlpha) {
  maptest::CaptureSetup setup;
  setup.alpha = 77;
  maptest::WriteCapture(level / "map1", setup);
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  EXPECT_EQ(vips::VImage::new_from_file((out / "map1.png").c_str()).bands(), 3);
  // --force is needed because out already holds the build from the run above.
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string() + " --force --keep-alpha", scratch).status, 0);
  vips::VImage image = vips::VImage::new_from_file((out / "map1.png").c_str());
  ASSERT_EQ(image.bands(), 4);
  EXPECT_EQ(image.getpoint(5, 5)[3], 77.0);
}

// Each case damages only map2, and the run must still build map1 after one line naming the skipped
// folder.
TEST_F(BuildTest, SkipsAFolderItCannotBuildWithOneLineAndBuildsTheRest) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& map);
    const char* expected;
  };
  const Case cases[] = {
      {"truncated tile", [](const fs::path& map) { fs::resize_file(map / "grid_1_1.tga", 500); },
       "grid_1_1.tga: pixel data cut short"},
      {"not a TGA", [](const fs::path& map) { std::ofstream(map / "grid_0_2.tga") << "GIF89a......................"; },
       "grid_0_2.tga: not an uncompressed"},
      {"garbage info.txt", [](const fs::path& map) { std::ofstream(map / "info.txt") << "600\n3\nabc\n"; },
       "info.txt: line 3: cell size \"abc\""},
      {"no tiles at all",
       [](const fs::path& map) {
         for (const auto& entry : fs::directory_iterator(map)) {
           if (entry.path().extension() == ".tga") fs::remove(entry.path());
         }
       },
       "map2: no tile to build from"},
      {"a centre moved by a cell",
       [](const fs::path& map) {
         // Replaces the x of row 0's second entry. The first '|' ends entry one, so the x runs
         // from the next byte to the following space, and 1000 puts that centre far from its grid
         // place.
         std::string info = maptest::ReadText(map / "info.txt");
         const std::size_t second = info.find('|') + 1;
         info.replace(second, info.find(' ', second) - second, "1000");
         // Binary mode writes the text back with its line ends unchanged.
         std::ofstream(map / "info.txt", std::ios::binary) << info;
       },
       "map2: info.txt row 0 column 1 centre 1000 "},
  };
  for (const Case& c : cases) {
    fs::remove_all(level);
    fs::remove_all(out);
    WriteTwoLevels(false);
    c.damage(level / "map2");
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    // Status 1: the build was made, but one folder was skipped.
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find("skipping " + (level / "map2").string() + ": "), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.what << ": " << run.err;
    // map1 is built all the same, and only map1.
    ASSERT_TRUE(fs::exists(out / "map.json")) << c.what;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    ASSERT_EQ(manifest["maps"].size(), 1u) << c.what;
    EXPECT_EQ(manifest["maps"][0]["name"], "map1") << c.what;
    // Checked in every case, because a folder skipped partway must leave no files behind in
    // scratch.
    maptest::ExpectNoLeftovers(scratch);
  }

  // Nothing buildable at all: nothing at OUT either.
  fs::remove_all(level);
  fs::remove_all(out);
  WriteTwoLevels(false);
  // Both info.txt files are overwritten, so no map folder remains buildable.
  std::ofstream(level / "map1" / "info.txt") << "garbage";
  std::ofstream(level / "map2" / "info.txt") << "garbage";
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("holds no map folder that can be built"), std::string::npos) << run.err;
  // With nothing to build, no output folder is created at all.
  EXPECT_FALSE(fs::exists(out));
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildTest, ReplacesOnlyItsOwnBuildWhenForced) {
  WriteTwoLevels(false);
  fs::create_directories(out);
  std::ofstream(out / "mine.txt") << "keep";
  // A plain run into an existing folder is refused with status 2.
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 2);
  // A folder vantorel-map did not build is never replaced, --force or not.
  const ToolRun foreign = RunTool(level.string() + " -o " + out.string() + " --force", scratch);
  EXPECT_EQ(foreign.status, 2);
  EXPECT_NE(foreign.err.find("is not a folder vantorel-map built"), std::string::npos) << foreign.err;
  EXPECT_TRUE(fs::exists(out / "mine.txt"));

  fs::remove_all(out);
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 2);
  std::ofstream(out / "extra.txt") << "from the last build";
  // Forcing over its own build replaces the folder as a whole, so a file added since is gone.
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string() + " --force", scratch).status, 0);
  EXPECT_FALSE(fs::exists(out / "extra.txt"));
  EXPECT_TRUE(fs::exists(out / "map.json"));

  // Nor a file or a link, even to one of its own builds.
  const fs::path file = scratch / "file-out";
  std::ofstream(file) << "a file";
  const fs::path link = scratch / "link-out";
  // The link points at a real earlier build, so a refusal here comes from the link itself, not
  // from what it holds.
  fs::create_directory_symlink(out, link);
  for (const fs::path& target : {file, link}) {
    const ToolRun run = RunTool(level.string() + " -o " + target.string() + " --force", scratch);
    EXPECT_EQ(run.status, 2) << target;
    // symlink_status checks the link itself, which must still exist and not have been replaced
    // through to its target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(target))) << target;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(maptest::ReadText(file), "a file");
  maptest::ExpectNoLeftovers(scratch);
}

// Each argument list is a usage error: a command without its folder, an unknown word, an empty -o,
// two trust flags at once, a missing level folder, and an output whose parent folder does not
// exist. Each exits 2 and creates no output.
TEST_F(BuildTest, UsageErrorsExitTwo) {
  WriteTwoLevels(false);
  for (const std::string& arguments : {std::string("build"), std::string("frobnicate"), level.string() + " -o ''",
                                       level.string() + " -o " + out.string() + " --trust-run-file --trust-info",
                                       (scratch / "nowhere").string() + " -o " + out.string(),
                                       level.string() + " -o " + (scratch / "no-such-folder" / "out").string()}) {
    const ToolRun run = RunTool(arguments, scratch);
    EXPECT_EQ(run.status, 2) << arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << arguments;
  }
}

}  // namespace
}  // namespace vmap
