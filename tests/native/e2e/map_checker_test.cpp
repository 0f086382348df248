// The checker must catch what a broken capture would produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../../../sim/game/ground_truth.h"
#include "../../e2e/map_checker.h"

namespace {

namespace fs = std::filesystem;

// Tiles are kSide pixels on a side and cells kCell world units wide, so one pixel covers 40 / 48,
// about 0.83 units.
constexpr int kSide = 48;
constexpr float kCell = 40.0f;

struct Centre {
  float x, z;
};

// A 3 x 3 map around (100, -30): row along z, column along x.
Centre CellCentre(int row, int column) { return {60.0f + column * kCell, -70.0f + row * kCell}; }

class MapCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the random seed and the test's name, so each test gets its own folder;
    // removing it first clears anything left from an earlier run.
    m_folder = fs::temp_directory_path() /
               ("map_checker_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  // Writes info.txt and the nine tiles; `tileFor` may change what a tile
  // shows, `centreOf` where info.txt says the camera was.
  void WriteMap(std::function<checker::Image(int row, int column)> tileFor,
                std::function<Centre(int row, int column)> centreOf = &CellCentre) {
    std::ofstream info(m_folder / "info.txt", std::ios::binary);
    // info.txt opens with tile side, cell count and cell size, each ending in CRLF, then one line
    // per row of "x z|" centres.
    info << kSide << "\r\n3\r\n" << kCell << "\r\n";
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        const Centre centre = centreOf(row, column);
        info << centre.x << " " << centre.z << "|";
        // Each tile is written to grid_row_column.tga while its centre goes to info.txt, so
        // tileFor and centreOf can be made to disagree.
        checker::WriteTga(Tile(row, column), tileFor(row, column));
      }
      info << "\r\n";
    }
  }
  std::string Tile(int row, int column) const {
    return (m_folder / ("grid_" + std::to_string(row) + "_" + std::to_string(column) + ".tga")).string();
  }
  static checker::Image Truth(int row, int column) {
    const Centre centre = CellCentre(row, column);
    // Truth renders the ground at the cell's real centre without fog.
    return checker::RenderTile(centre.x, centre.z, kCell, kSide, false);
  }

  fs::path m_folder;
};

TEST_F(MapCheckerTest, FaithfulCapturePasses) {
  WriteMap(&Truth);
  const checker::Result result = checker::CheckMapFolder(m_folder.string(), {});
  EXPECT_TRUE(result.Passed()) << checker::Describe(result);
  EXPECT_EQ(result.tilesChecked, 9);
  EXPECT_LT(result.worstErrorPixels, 0.5);
  EXPECT_LT(result.worstSeamPixels, 0.5);
}

TEST_F(MapCheckerTest, BrokenCapturesAreCaught) {
  // One pixel's world width, about 0.83 units, so the crop case shifts the camera by two pixels,
  // about 1.67 units.
  const double pixel = kCell / kSide;
  struct Case {
    const char* name;
    std::function<checker::Image(int, int)> tileFor;
    double minimumWorstPixels;
  };
  const Case cases[] = {
      {"crop two pixels off",
       [pixel](int row, int column) {
         const Centre centre = CellCentre(row, column);
         return checker::RenderTile(centre.x - static_cast<float>(2 * pixel), centre.z, kCell, kSide, false);
       },
       1.5},
      {"row and column swapped", [](int row, int column) { return Truth(column, row); }, 10.0},
      {"camera moved by a whole block",
       [](int row, int column) {
         const Centre centre = CellCentre(row, column);
         // 64 units is 1.6 cells, about 77 pixels off.
         return checker::RenderTile(centre.x + 64.0f, centre.z, kCell, kSide, false);
       },
       10.0},
      // What a capture that did not wait for its frame writes.
      {"one tile of the previous cell",
       [](int row, int column) { return row == 1 && column == 1 ? Truth(1, 0) : Truth(row, column); }, 10.0},
      {"one tile of another level (the ground shifted by half a block)",
       [](int row, int column) {
         const Centre centre = CellCentre(row, column);
         // Only tile row 2 column 0 is rendered 32 units off along both axes.
         return row == 2 && column == 0 ? checker::RenderTile(centre.x + 32.0f, centre.z + 32.0f, kCell, kSide, false)
                                        : Truth(row, column);
       },
       10.0},
      {"one black tile (no level)",
       [](int row, int column) {
         checker::Image image = Truth(row, column);
         if (row == 0 && column == 2) std::fill(image.rgb.begin(), image.rgb.end(), 0);
         return image;
       },
       1.5},
      {"overlay drawn into one tile",
       [](int row, int column) {
         checker::Image image = Truth(row, column);
         if (row == 1 && column == 1) {
           // The first 60 bytes are the first 20 pixels of row 0, three channels each.
           for (int i = 0; i < 20 * 3; ++i) image.rgb[i] = 40;  // a dark panel corner
         }
         return image;
       },
       1.5},
  };
  for (const Case& c : cases) {
    // Each case rewrites info.txt and all nine tiles in the same folder, so no case sees tiles
    // left by the one before.
    WriteMap(c.tileFor);
    const checker::Result result = checker::CheckMapFolder(m_folder.string(), {});
    EXPECT_FALSE(result.Passed()) << c.name;
    EXPECT_GE(result.worstErrorPixels, c.minimumWorstPixels) << c.name << ": " << checker::Describe(result);
    EXPECT_GT(result.pixelsOff, 0) << c.name;
  }
}

// Tiles that each match where info.txt says they were taken, but whose
// neighbours in the grid are not neighbours in the world: info.txt's grid is
// not in the README's order (mirrored or transposed), so the folder fails
// before any tile is looked at.
TEST_F(MapCheckerTest, GridsOutOfTheReadmesOrderAreRefused) {
  struct Case {
    const char* name;
    Centre (*centreOf)(int row, int column);
  };
  const Case cases[] = {
      {"rows in reverse order", [](int row, int column) { return CellCentre(2 - row, column); }},
      {"columns in reverse order", [](int row, int column) { return CellCentre(row, 2 - column); }},
      {"row and column swapped", [](int row, int column) { return CellCentre(column, row); }},
  };
  for (const Case& c : cases) {
    // Tiles are rendered at the centres info.txt claims, so each tile matches its own entry and
    // only the grid's order is wrong; exactly one problem is expected.
    WriteMap(
        [&c](int row, int column) {
          const Centre centre = c.centreOf(row, column);
          return checker::RenderTile(centre.x, centre.z, kCell, kSide, false);
        },
        c.centreOf);
    const checker::Result result = checker::CheckMapFolder(m_folder.string(), {});
    EXPECT_FALSE(result.Passed()) << c.name;
    ASSERT_EQ(result.problems.size(), 1u) << c.name << ": " << checker::Describe(result);
    EXPECT_NE(result.problems[0].find("is not one cell (40) from"), std::string::npos) << result.problems[0];
  }
}

TEST_F(MapCheckerTest, MissingAndExtraTilesAreReported) {
  WriteMap(&Truth);
  // The removed tile is missing, while grid_3_0 lies outside the 3 x 3 grid and the .tmp file is
  // not a tile name, so both count as extra and eight tiles are checked.
  fs::remove(Tile(2, 0));
  std::ofstream(m_folder / "grid_3_0.tga") << "x";
  std::ofstream(m_folder / "grid_0_0.tga.tmp") << "x";
  const checker::Result result = checker::CheckMapFolder(m_folder.string(), {});
  EXPECT_FALSE(result.Passed());
  EXPECT_EQ(result.tilesMissing, 1);
  EXPECT_EQ(result.extraFiles, 2);
  EXPECT_EQ(result.tilesChecked, 8);
}

TEST_F(MapCheckerTest, FogIsSeenWhenPresentAndFlaggedWhenNotExpected) {
  // All nine tiles are fogged; with expectFog the fog fraction must exceed 0.99, and the same
  // folder under default options must fail.
  WriteMap([](int row, int column) {
    const Centre centre = CellCentre(row, column);
    return checker::RenderTile(centre.x, centre.z, kCell, kSide, true);
  });
  checker::Options fogged;
  fogged.expectFog = true;
  const checker::Result expected = checker::CheckMapFolder(m_folder.string(), fogged);
  EXPECT_TRUE(expected.Passed()) << checker::Describe(expected);
  EXPECT_GT(expected.fogFraction, 0.99);
  const checker::Result unexpected = checker::CheckMapFolder(m_folder.string(), {});
  EXPECT_FALSE(unexpected.Passed());

  // Clear tiles must fail under expectFog, so fog is required there, not merely tolerated.
  WriteMap(&Truth);
  const checker::Result clear = checker::CheckMapFolder(m_folder.string(), fogged);
  EXPECT_FALSE(clear.Passed()) << "clear tiles must not pass as fogged";
}

TEST_F(MapCheckerTest, InfoWithoutCrLfOrWithBadEntriesIsRefused) {
  WriteMap(&Truth);
  // The std::ofstream temporary closes at the end of the statement, so the checker reads the whole
  // replacement; this one uses LF line endings only.
  std::ofstream(m_folder / "info.txt", std::ios::binary) << "48\n3\n40\n";
  EXPECT_FALSE(checker::CheckMapFolder(m_folder.string(), {}).Passed());
  // CRLF endings this time, but a cell count of 1 and a centre entry that is not numbers.
  std::ofstream(m_folder / "info.txt", std::ios::binary) << "48\r\n1\r\n40\r\nnot numbers|\r\n";
  EXPECT_FALSE(checker::CheckMapFolder(m_folder.string(), {}).Passed());
}

// What the game draws besides its ground is left out only where it is
// drawn: the HUD's rectangle, the plain grey sampled rows; a stale tile under
// them is still caught.
TEST_F(MapCheckerTest, TheHudAndGreyRowsAreLeftOutOnlyWhereTheyAre) {
  const auto paint = [](checker::Image image, bool hud, bool greyRows) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // u and v are pixel centres as fractions of the tile: for x = 0 in a 48-pixel tile, u is
        // 0.5 / 48, about 0.0104.
        const double u = (x + 0.5) / image.width, v = (y + 0.5) / image.height;
        const bool inHud = u > sim::kHudLeft && u < sim::kHudRight && v > sim::kHudTop && v < sim::kHudBottom;
        std::uint8_t* rgb = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
        // Inside the HUD rectangle each pixel gets a grey that changes with x and y, so it does
        // not match the ground.
        if (hud && inHud) rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(x * 7 + y);
        // Rows 4, 13, 22 and every ninth row after them are painted the plain grey.
        if (greyRows && y % 9 == 4) rgb[0] = rgb[1] = rgb[2] = sim::kSparseRowGrey;
      }
    }
    return image;
  };
  checker::Options drawn;
  drawn.hud = true;
  drawn.sparseRows = true;
  WriteMap([&](int row, int column) { return paint(Truth(row, column), true, true); });
  const checker::Result result = checker::CheckMapFolder(m_folder.string(), drawn);
  EXPECT_TRUE(result.Passed()) << checker::Describe(result);
  // The same folder fails without these options, so the painted pixels are what the options leave
  // out.
  EXPECT_FALSE(checker::CheckMapFolder(m_folder.string(), {}).Passed()) << "without the options";

  WriteMap([&](int row, int column) {
    const Centre centre = CellCentre(row, column);
    // centre.x - kCell is the previous column's centre, so this tile is stale; even painted over,
    // it must still fail.
    const checker::Image stale = checker::RenderTile(centre.x - kCell, centre.z, kCell, kSide, false);
    return paint(row == 1 && column == 1 ? stale : Truth(row, column), true, true);
  });
  EXPECT_FALSE(checker::CheckMapFolder(m_folder.string(), drawn).Passed()) << "the last cell's tile";
}

}  // namespace
