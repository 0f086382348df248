/*
 * Tests the check made before a capture request starts. EstimateCost counts the cells of every
 * level, their time and their tile bytes, less any cells already done. CostText and SizeText
 * render these figures. CheckRequest returns refuse, confirm or accept with a message. Refusals
 * hold whether or not the request was confirmed, while confirm becomes accept on the second press.
 * FormatRefusal and CentresPrintApart give two of the refusal reasons.
 */
#include "generation/request_check.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>
#include <string>
#include "base/number_text.h"

namespace {

// A 900-unit square on an 800 x 600 back buffer, measured at nothing yet.
RequestInput Square(float cellSize, int levels = 1) {
  // 900 units per side over the cell size: a size of 300 gives 3 cells, 1 gives 900 and 9 gives
  // 100.
  RequestInput input;
  input.corner1 = {-450.0f, -450.0f};
  input.corner2 = {450.0f, 450.0f};
  input.cellSize = cellSize;
  input.levelCount = levels;
  input.width = 800;
  input.height = 600;
  return input;
}

TEST(RequestCheckTest, CostCountsTheCellsOfEveryLevelTheirTimeAndTheirBytes) {
  // 3 x 3 then 6 x 6 cells.
  const RequestCost cost = EstimateCost(Square(300.0f, 2));
  // 9 + 36 = 45 cells. Each tile is 18 header bytes plus 600 * 600 pixels at 4 bytes, which is
  // 1440018. 45 tiles give 64800810 bytes, shown as 64.8 MB, and 45 * 1.1 = 49.5 s is shown as
  // about 50 s.
  EXPECT_EQ(cost.cells, 45.0);
  EXPECT_EQ(cost.levels, 2);
  EXPECT_DOUBLE_EQ(cost.seconds, 45 * 1.1);
  EXPECT_EQ(cost.bytes, 45.0 * (18 + 600.0 * 600.0 * 4));
  EXPECT_EQ(CostText(cost), "Request: 45 cells in 2 levels, about 50 s, about 64.8 MB");

  // The pace measured so far replaces the first guess.
  RequestInput measured = Square(300.0f, 2);
  measured.secondsPerCell = 2.0;
  // 45 cells at 2.0 s each is 90.
  EXPECT_EQ(EstimateCost(measured).seconds, 90.0);
}

TEST(RequestCheckTest, SizesAreShownInDecimalUnits) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},        {999, "999 bytes"},  {1440018, "1.44 MB"},
               {64800810, "64.8 MB"}, {1.2e12, "1.20 TB"}, {250e9, "250 GB"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(RequestCheckTest, RequestsThatCannotBeRightAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    RequestInput input;
    const char* message;
  };
  RequestInput noDrag = Square(300.0f);
  noDrag.corner1 = noDrag.corner2 = {0.0f, 0.0f};
  RequestInput tooSmall = Square(300.0f);
  tooSmall.corner2 = {-400.0f, -400.0f};
  RequestInput tall = Square(300.0f);
  tall.width = 480;
  RequestInput noBackBuffer = Square(300.0f);
  noBackBuffer.width = noBackBuffer.height = 0;
  RequestInput fullDisk = Square(300.0f);
  // One byte short of 9 tiles. Both sizes print as 13.0 MB, yet the request is still refused.
  fullDisk.freeBytes = 9 * 1440018 - 1;
  RequestInput largeOnFullDisk = Square(1.0f);
  // 810000 cells * 1440018 bytes ≈ 1.17e12, shown as 1.17 TB.
  largeOnFullDisk.freeBytes = 13000000;
  RequestInput halfFloat = Square(300.0f);
  halfFloat.format = 10;
  // A bad format combined with a full disk reports the format.
  RequestInput halfFloatFullDisk = fullDisk;
  halfFloatFullDisk.format = 24;
  // Far from the origin, 0.001-unit cells print the same with six digits.
  RequestInput fine = Square(0.001f);
  fine.corner1 = {2500.0f, 2500.0f};
  fine.corner2 = {2500.5f, 2500.5f};
  const Case cases[] = {
      {"no drag", noDrag, "No area dragged yet: drag a square over the view first"},
      {"zero", Square(0.0f), "Resolution 0 cannot be used: it must be a number above zero"},
      {"negative", Square(-300.0f), "Resolution -300 cannot be used: it must be a number above zero"},
      {"not a number", Square(nan), "Resolution nan cannot be used: it must be a number above zero"},
      {"infinite", Square(infinity), "Resolution inf cannot be used: it must be a number above zero"},
      {"no whole cell", tooSmall, "The area holds no whole cell of 300: drag a larger square"},
      {"too fine", fine,
       "Cells of 0.001 are too fine: info.txt would give neighbouring cells the same centre (level 1)"},
      {"taller than wide", tall, "The back buffer is 480 x 600: a tile needs it at least as wide as high"},
      {"no back buffer", noBackBuffer, "The back buffer is 0 x 0: a tile needs it at least as wide as high"},
      {"disk", fullDisk, "Not enough free space: the request needs about 13.0 MB, the drive has 13.0 MB"},
      {"a large request on a full disk is refused, not confirmed", largeOnFullDisk,
       "Not enough free space: the request needs about 1.17 TB, the drive has 13.0 MB"},
      {"a back buffer in a format the tiles cannot take", halfFloat,
       "The back buffer's format R16G16B16A16_FLOAT (DXGI 10) cannot be written as a TGA tile"},
      {"a format before the disk", halfFloatFullDisk,
       "The back buffer's format R10G10B10A2_UNORM (DXGI 24) cannot be written as a TGA tile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A confirmation never turns a refusal into a start.
    for (bool confirmed : {false, true}) {
      const RequestCheck check = CheckRequest(c.input, confirmed);
      EXPECT_EQ(check.verdict, RequestVerdict::kRefuse);
      // The panel's line keeps numbers with their units; the log's is plain.
      EXPECT_EQ(PlainSpaces(check.message), c.message);
      // The message itself joins numbers to units with no-break spaces, so a plain " MB" never
      // appears in it. PlainSpaces makes it comparable to the log form.
      EXPECT_EQ(check.message.find(" MB"), std::string::npos) << check.message;
    }
  }
}

TEST(RequestCheckTest, LargeRequestsNeedASecondPress) {
  struct Case {
    const char* what;
    RequestInput input;
    RequestVerdict first;
  };
  RequestInput slow = Square(300.0f);  // 9 cells at a day each
  slow.secondsPerCell = 24.0 * 3600.0;
  RequestInput fast = Square(300.0f);
  fast.secondsPerCell = 24.0 * 3600.0 / 9.0;  // exactly a day
  // These cases put the limit above 10000 cells or above one day. 10000 cells is accepted and
  // 10201 (101 per side) is not. 9 cells at 9600 s each is exactly 86400 s and is accepted.
  const Case cases[] = {
      {"810,000 cells", Square(1.0f), RequestVerdict::kConfirm},
      {"10,000 cells", Square(9.0f), RequestVerdict::kAccept},
      {"10,201 cells", Square(900.0f / 101.0f), RequestVerdict::kConfirm},
      {"more than a day", slow, RequestVerdict::kConfirm},
      {"a day", fast, RequestVerdict::kAccept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RequestCheck first = CheckRequest(c.input, false);
    EXPECT_EQ(first.verdict, c.first);
    if (c.first == RequestVerdict::kConfirm) {
      EXPECT_NE(first.message.find("Large request: "), std::string::npos) << first.message;
      EXPECT_NE(first.message.find("Start anyway"), std::string::npos) << first.message;
    }
    EXPECT_EQ(CheckRequest(c.input, true).verdict, RequestVerdict::kAccept);
  }
  // 810000 cells * 1.1 s = 891000 s = 247.5 h, shown as 247 h 30 min.
  EXPECT_EQ(
      CheckRequest(Square(1.0f), false).message,
      "Large request: 810000\u00A0cells, about 247\u00A0h 30\u00A0min, about 1.17\u00A0TB. Press \"Start anyway\" "
      "to go on");
}

// Every text the panel shows a cost in, as it reads: numbers joined to their
// units with no-break spaces (where the GUI never breaks a line), plurals
// right; the log's form has plain spaces.
TEST(RequestCheckTest, CostTextsKeepNumbersWithTheirUnits) {
  RequestCost oneLevel;
  oneLevel.cells = 10201;
  oneLevel.levels = 1;
  // 396000 s is exactly 110 h, so minutes show as 00. The 10 s case below stays in seconds.
  oneLevel.seconds = 396000;
  oneLevel.bytes = 14.7e9;
  RequestCost twoLevels = oneLevel;
  twoLevels.levels = 2;
  twoLevels.seconds = 10;
  twoLevels.bytes = 999;
  const struct {
    RequestCost cost;
    const char* what;
    const char* panel;
    const char* log;
  } cases[] = {
      {oneLevel, "Request",
       "Request: 10201\u00A0cells in 1\u00A0level, about 110\u00A0h 00\u00A0min, about 14.7\u00A0GB",
       "Request: 10201 cells in 1 level, about 110 h 00 min, about 14.7 GB"},
      {twoLevels, "Resume", "Resume: 10201\u00A0cells in 2\u00A0levels, about 10\u00A0s, about 999\u00A0bytes",
       "Resume: 10201 cells in 2 levels, about 10 s, about 999 bytes"},
  };
  for (const auto& c : cases) {
    // "level" is singular for 1 and "levels" plural for 2.
    EXPECT_EQ(CostText(c.cost, kNoBreakSpace, c.what), c.panel);
    EXPECT_EQ(CostText(c.cost, " ", c.what), c.log);
  }
}

// A resume costs only what remains: its cells already written are not
// counted again, nor their time and bytes.
TEST(RequestCheckTest, CellsAlreadyCapturedAreNotCountedAgain) {
  RequestInput resumed = Square(300.0f, 2);
  resumed.cellsDone = 5.0;
  const RequestCost cost = EstimateCost(resumed);
  // 45 cells less the 5 done leaves 40, and time and bytes follow from 40.
  EXPECT_EQ(cost.cells, 40.0);
  EXPECT_DOUBLE_EQ(cost.seconds, 40 * 1.1);
  EXPECT_EQ(cost.bytes, 40.0 * (18 + 600.0 * 600.0 * 4));
  // Tiles of a back buffer with three bytes a pixel in the file.
  RequestInput noAlpha = Square(300.0f);
  noAlpha.format = 88;  // B8G8R8X8_UNORM
  EXPECT_EQ(EstimateCost(noAlpha).bytes, 9.0 * (18 + 600.0 * 600.0 * 3));
}

TEST(RequestCheckTest, OnlyFormatsOutsideTheTileTableAreRefused) {
  const struct {
    std::uint32_t format;
    const char* refusal;
  } cases[] = {
      {0, ""},
      {28, ""},
      {87, ""},
      {88, ""},
      {61, ""},
      {2, "The back buffer's format R32G32B32A32_FLOAT (DXGI 2) cannot be written as a TGA tile"},
      {26, "The back buffer's format R11G11B10_FLOAT (DXGI 26) cannot be written as a TGA tile"},
      {71, "The back buffer's format BC1_UNORM (DXGI 71) cannot be written as a TGA tile"},
      {130, "The back buffer's format an unnamed format (DXGI 130) cannot be written as a TGA tile"},
  };
  // An accepted format gives an empty string. A refused one is named, or called "an unnamed
  // format" when it has no name here.
  for (const auto& c : cases) EXPECT_EQ(FormatRefusal(c.format), c.refusal) << c.format;
}

TEST(RequestCheckTest, NeighbouringCentresPrintApartUntilCellsAreTooFine) {
  // 900 units at 1-unit cells stay apart.
  EXPECT_TRUE(CentresPrintApart({-450.0f, -450.0f}, {450.0f, 450.0f}, 1.0f));
  EXPECT_TRUE(CentresPrintApart({0.0f, 0.0f}, {1.0f, 1.0f}, 0.001f));
  // Six significant digits leave two decimals from 1000 on.
  EXPECT_TRUE(CentresPrintApart({1000.0f, 0.0f}, {1001.0f, 1.0f}, 0.05f));
  EXPECT_FALSE(CentresPrintApart({1000.0f, 0.0f}, {1001.0f, 1.0f}, 0.001f));
  // Only the z axis is far out: still refused.
  EXPECT_FALSE(CentresPrintApart({0.0f, 90000.0f}, {10.0f, 90010.0f}, 0.01f));
}

}  // namespace
