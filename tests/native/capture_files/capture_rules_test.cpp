/*
 * Tests the rules that compare a run's record with the info.txt it wrote, and that check that
 * info.txt's centres form a grid one cell apart. PlannedRun builds a finished run from a plan.
 * InfoOf renders that plan's centres to text and parses them back, so every check here sees
 * centres rounded the way the written file rounds them. Tests then edit one field of a copied run
 * or info and expect a refusal with an exact reason line.
 */
#include "capture_files/capture_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Width is fixed at 800 and only height varies, because InfoOf copies the height into info.txt's
// tile side.
RunRecord PlannedRun(float cellSize, int cells, MapPoint firstCell, std::uint32_t height = 600) {
  RunRecord run;
  run.cellSize = cellSize;
  run.cells = cells;
  run.firstCell = firstCell;
  run.width = 800;
  run.height = height;
  run.state = RunState::kDone;
  return run;
}

// info.txt as the run writes it from its plan, read back through its text.
InfoFile InfoOf(const RunRecord& run) {
  InfoFile info;
  info.tileSide = run.height;
  info.cells = run.cells;
  info.cellSize = run.cellSize;
  // One row of centres per cell row, each from RunCellCentre, so the grid is always cells by
  // cells.
  for (int r = 0; r < run.cells; ++r) {
    std::vector<InfoCentre>& row = info.rows.emplace_back();
    for (int c = 0; c < run.cells; ++c) {
      const MapPoint centre = RunCellCentre(run, r, c);
      row.push_back({centre.x, centre.z});
    }
  }
  // Parsing InfoText's output back, instead of returning info itself, applies the file's text
  // rounding; a parse failure is reported but back is still returned.
  InfoFile back;
  std::string error;
  EXPECT_TRUE(ParseInfoFile(InfoText(info), &back, &error)) << error;
  return back;
}

TEST(CaptureRulesTest, SlackIsHalfAUnitInTheSixthDigit) {
  const struct {
    double value;
    double slack;
  } cases[] = {{1234.57, 0.005}, {-1234.57, 0.005}, {1.0, 5e-6},      {999999.0, 0.5},
               {100000.0, 0.5},  {1e6, 5.0},        {1.5e-05, 5e-11}, {0.0, 0.0}};
  // The slack is half a unit in the sixth significant digit: 1234.57 has its sixth digit in the
  // hundredths, giving 0.005, while 1e6 has seven digits, so its sixth is the tens and the slack
  // is 5. Zero gets zero slack, and because the tolerance is relative to the slack, that case must
  // match exactly.
  for (const auto& c : cases) EXPECT_NEAR(SixDigitSlack(c.value), c.slack, c.slack * 1e-9) << c.value;
}

// Cell sizes that need more than six digits are agreement, not
// disagreement: the ninth level of a 300-unit request, and 1234.567.
TEST(CaptureRulesTest, ARunAgreesWithTheInfoItWroteAndWithNothingElse) {
  // Each size is checked against the info its own run wrote, so any disagreement could only come
  // from rounding through text.
  for (const float cellSize : {300.0f, 1234.567f, 1.171875f, 0.1f, 2.5e6f}) {
    const RunRecord run = PlannedRun(cellSize, 5, {-1000.123f, 417.5f});
    const InfoFile info = InfoOf(run);
    std::string why;
    EXPECT_TRUE(RunAgreesWithInfo(run, info, &why)) << cellSize << ": " << why;
    EXPECT_TRUE(InfoGridConsistent(info, &why)) << cellSize << ": " << why;
  }

  const RunRecord run = PlannedRun(150.0f, 3, {-990.0f, -550.0f});
  struct Case {
    const char* what;
    RunRecord edited;
    const char* reason;
  };
  Case cases[] = {
      {"another cell count", run, "run.txt says 4 cells per side, info.txt 3"},
      {"another height", run, "run.txt says height 768, info.txt a tile side of 600"},
      {"another cell size", run, "run.txt says cell_size 150.009995, info.txt 150"},
      {"first_cell_x one cell off", run, "run.txt puts row 0 column 0 at -840 -550, info.txt at -990 -550"},
  };
  // Each case starts as a copy of run with one field changed, so the expected reason names only
  // that field; 150.01f shows as 150.009995 because the nearest float to 150.01 is printed to six
  // decimals.
  cases[0].edited.cells = 4;
  cases[1].edited.height = 768;
  cases[2].edited.cellSize = 150.01f;
  // -840 is exactly one 150-unit cell from -990, so the first centre disagrees by a whole cell.
  cases[3].edited.firstCell.x = -840.0f;
  const InfoFile info = InfoOf(run);
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(RunAgreesWithInfo(c.edited, info, &why)) << c.what;
    EXPECT_EQ(why, c.reason) << c.what;
  }
}

// Whatever the plan, the grid a run writes is consistent, to its rounding.
TEST(CaptureRulesTest, EveryGridARunWritesIsConsistent) {
  // A fixed seed makes the 400 plans the same on every run, so a failure can be repeated.
  std::mt19937 random(99);
  // Anywhere a request can be made: far enough from the origin, six digits
  // no longer tell neighbouring cells apart and the request is refused.
  std::uniform_real_distribution<float> place(-2000.0f, 2000.0f);
  const float sizes[] = {300.0f, 150.0f, 1.171875f, 0.5859375f, 1234.567f, 7.0f, 0.1f, 4096.0f};
  for (int i = 0; i < 400; ++i) {
    const float size = sizes[i % 8];
    // Sizes cycle every 8 plans and cell counts run from 1 to 12; the first cell lies up to 2000
    // cells from the origin along each axis.
    const RunRecord run = PlannedRun(size, 1 + i % 12, {place(random) * size, place(random) * size});
    std::string why;
    ASSERT_TRUE(InfoGridConsistent(InfoOf(run), &why)) << why;
  }
}

TEST(CaptureRulesTest, AGridThatIsNotOneCellApartNamesTheCentreAtFault) {
  const InfoFile good = InfoOf(PlannedRun(300.0f, 3, {-990.0f, -550.0f}));
  struct Case {
    const char* what;
    InfoFile info;
    const char* line;
  };
  Case cases[] = {
      {"a centre moved by a cell along x", good,
       "info.txt row 1 column 2 centre -90 -250 is not one cell (300) from column 1 (-690 -250)"},
      {"a centre moved along z", good,
       "info.txt row 1 column 0 centre -990 50 is not one cell (300) from row 0 (-990 -550)"},
      {"a centre moved a little across its row", good,
       "info.txt row 0 column 1 centre -690 -549.9 is not one cell (300) from column 0 (-990 -550)"},
      {"a mirrored grid", good,
       "info.txt row 0 column 1 centre -1290 -550 is not one cell (300) from column 0 (-990 -550)"},
      {"cells too fine for six digits", good,
       "info.txt row 0 column 1 centre 100000 0 is not one cell (1e-30) from column 0 (100000 0)"},
  };
  // In good, column c sits at x = -990 + 300c and row r at z = -550 + 300r, so row 1 column 2
  // moves from -390 to -90.
  cases[0].info.rows[1][2].x = -90.0f;
  cases[1].info.rows[1][0].z = 50.0f;
  cases[2].info.rows[0][1].z = -549.9f;
  for (int r = 0; r < 3; ++r) {
    // x now falls by 300 per column, mirroring the grid; the first pair compared, row 0 columns 0
    // and 1, is the one named.
    for (int c = 0; c < 3; ++c) cases[3].info.rows[r][c].x = -990.0f - 300.0f * static_cast<float>(c);
  }
  cases[4].info.cellSize = 1e-30f;
  for (auto& row : cases[4].info.rows) {
    for (InfoCentre& centre : row) centre = {100000.0f, 0.0f};
  }
  for (Case& c : cases) {
    const std::string line = c.line;
    std::string why;
    EXPECT_FALSE(InfoGridConsistent(c.info, &why)) << c.what;
    EXPECT_EQ(why, line) << c.what;
  }

  InfoFile flat = good;
  // A zero cell size is refused with its own line before any centre is compared.
  flat.cellSize = 0.0f;
  std::string why;
  EXPECT_FALSE(InfoGridConsistent(flat, &why));
  EXPECT_EQ(why, "info.txt cell size 0 is not a positive number");
}

}  // namespace
