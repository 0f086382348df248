/*
 * Tests the parsers for the capture's text files. ParseFloat accepts only plain decimal and
 * exponent forms. ParseInfoText reads a tile-side line, a cell-count line and a cell-size line,
 * then rows of "x z|" centres. A cut-off body is recorded in unfinished instead of failing, while
 * a bad header or malformed line fails with its line number. ParseRunText reads key=value lines,
 * needs request through state, ignores unknown keys, and checks each value's form and range.
 */
#include "capture_files.h"

#include <gtest/gtest.h>

#include <string>

namespace vmap {
namespace {

TEST(ParseNumbers, ReadsEveryGeneralFormAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  // Anything beyond a plain number fails: comma decimals, trailing text, leading space, nan, inf
  // and hex.
  const Case cases[] = {
      {"3", true, 3.0f},
      {"-0", true, -0.0f},
      {"300", true, 300.0f},
      {"1e+06", true, 1e6f},
      {"1.5e-05", true, 1.5e-5f},
      {"-1234.56", true, -1234.56f},
      {"0.1", true, 0.1f},
      {"-2.5E+10", true, -2.5e10f},
      {"", false, 0},
      {"1,5", false, 0},
      {"12abc", false, 0},
      {" 3", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    float value = 0.0f;
    EXPECT_EQ(ParseFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // %.9g of a float reads back to the same float.
  const float exact = 0.1f * 3.0f + 1234.5678f;
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(exact));
  float back = 0.0f;
  ASSERT_TRUE(ParseFloat(text, back));
  EXPECT_EQ(back, exact);
}

TEST(InfoText, ReadsCrLfAndLfAlike) {
  for (const std::string end : {"\r\n", "\n"}) {
    // Two cells of 150 units per row; each entry is an x and a z followed by '|', and every row
    // ends with a line end.
    const std::string text =
        "600" + end + "2" + end + "150" + end + "-990 -550|-840 -550|" + end + "-990 -400|-840 -400|" + end;
    InfoText info;
    std::string error;
    ASSERT_TRUE(ParseInfoText(text, info, error)) << error;
    EXPECT_EQ(info.tileSide, 600);
    EXPECT_EQ(info.cells, 2);
    EXPECT_EQ(info.cellSize, 150.0f);
    ASSERT_EQ(info.rows.size(), 2u);
    EXPECT_EQ(info.rows[1][1].x, -840.0f);
    EXPECT_EQ(info.rows[1][1].z, -400.0f);
    EXPECT_TRUE(info.Complete());
  }
}

TEST(InfoText, ReadsExponentFormsInEntries) {
  InfoText info;
  std::string error;
  // Exponent forms are read in the cell-size header line and in a row's entries alike.
  ASSERT_TRUE(ParseInfoText("600\r\n1\r\n2e+06\r\n1e+06 -1.5e-05|\r\n", info, error)) << error;
  EXPECT_EQ(info.cellSize, 2e6f);
  EXPECT_EQ(info.rows[0][0].x, 1e6f);
  EXPECT_EQ(info.rows[0][0].z, -1.5e-5f);
}

TEST(InfoText, ReadsAnUnfinishedFileAsFarAsItGoes) {
  struct Case {
    const char* text;
    std::size_t rows;
    std::size_t lastRowEntries;
    const char* note;
  };
  // Each case still parses, but Complete() is false. The first note in unfinished says where the
  // text stops.
  const Case cases[] = {
      // Cut inside an entry: the half-written entry is dropped.
      {"600\r\n2\r\n150\r\n1 2|3 4|\r\n5 6|7 ", 2, 1, "row 1 has 1 of 2 entries"},
      // Every entry of the row written, its line end not yet.
      {"600\r\n2\r\n150\r\n1 2|3 4|\r\n5 6|7 8|", 2, 2, "row 1 has no line end"},
      // Rows missing altogether (a cancelled run).
      {"600\r\n2\r\n150\r\n1 2|3 4|\r\n", 1, 2, "has 1 of 2 rows"},
      {"600\r\n2\r\n150\r\n", 0, 0, "has 0 of 2 rows"},
  };
  for (const Case& c : cases) {
    InfoText info;
    std::string error;
    ASSERT_TRUE(ParseInfoText(c.text, info, error)) << c.text << ": " << error;
    EXPECT_FALSE(info.Complete()) << c.text;
    ASSERT_EQ(info.rows.size(), c.rows) << c.text;
    if (c.rows > 0) {
      EXPECT_EQ(info.rows.back().size(), c.lastRowEntries) << c.text;
    }
    ASSERT_FALSE(info.unfinished.empty());
    EXPECT_NE(info.unfinished.front().find(c.note), std::string::npos) << info.unfinished.front();
  }
}

TEST(InfoText, RejectsWhatIsNotInfoTxtWithTheLineAtFault) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // The expected text only has to appear somewhere in the error. The cases include zero or
  // out-of-range tile sides (0, 70000) and cell counts (-3, 1e+09, 2048), a negative cell size,
  // and an embedded NUL reported as binary.
  const Case cases[] = {
      {"", "0 of its 3 header lines"},
      {"600\r\n3\r\n", "2 of its 3 header lines"},
      {"600\r\n3\r\n30", "2 of its 3 header lines"},  // a header line without its end
      {"six\r\n3\r\n300\r\n", "line 1"},
      {"0\r\n3\r\n300\r\n", "line 1"},
      {"70000\r\n3\r\n300\r\n", "line 1"},
      {"600\r\n2.5\r\n300\r\n", "line 2"},
      {"600\r\n-3\r\n300\r\n", "line 2"},
      {"600\r\n1e+09\r\n300\r\n", "line 2"},
      {"600\r\n2048\r\n300\r\n", "line 2"},
      {"600\r\n3\r\n-300\r\n", "line 3"},
      {"600\r\n3\r\nabc\r\n", "line 3"},
      {"600\r\n1\r\n300\r\n1 2 3|\r\n", "line 4"},
      {"600\r\n1\r\n300\r\nx 2|\r\n", "line 4"},
      {"600\r\n1\r\n300\r\n1 2\r\n", "does not end in '|'"},
      {"600\r\n1\r\n300\r\n1 2|3 4|\r\n", "2 entries for 1 cells"},
      {"600\r\n1\r\n300\r\n1 2|\r\n1 2|\r\n", "more rows"},
      {std::string("600\r\n1\r\n3\0\r\n", 12), "binary"},
      {"\x89PNG\r\n\x1a\n", "2 of its 3 header lines"},
      {"\x89PNG\r\n\x1a\n\r\n", "line 1"},
  };
  for (const Case& c : cases) {
    InfoText info;
    std::string error;
    EXPECT_FALSE(ParseInfoText(c.text, info, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "for " << c.text << " got: " << error;
  }
}

// A complete run.txt for level 1 of 2 over the fine grid; the line end is a parameter so both
// forms can be tested.
std::string SampleRun(const std::string& end = "\r\n") {
  return "request=00ff00ff00ff00ff" + end + "level=1" + end + "levels=2" + end + "corner1_x=-1050" + end +
         "corner1_z=-625.5" + end + "corner2_x=-150" + end + "corner2_z=274.5" + end + "cell_size=150" + end +
         "cells=6" + end + "first_cell_x=-975" + end + "first_cell_z=-550.5" + end + "width=800" + end + "height=600" +
         end + "state=done" + end;
}

TEST(RunText, ReadsEveryKeyInEitherLineEnd) {
  for (const std::string end : {"\r\n", "\n"}) {
    RunText run;
    std::string error;
    ASSERT_TRUE(ParseRunText(SampleRun(end), run, error)) << error;
    EXPECT_EQ(run.request, "00ff00ff00ff00ff");
    EXPECT_EQ(run.level, 1);
    EXPECT_EQ(run.levels, 2);
    EXPECT_EQ(run.corner1Z, -625.5f);
    EXPECT_EQ(run.cellSize, 150.0f);
    EXPECT_EQ(run.cells, 6);
    EXPECT_EQ(run.firstCellX, -975.0f);
    EXPECT_EQ(run.firstCellZ, -550.5f);
    EXPECT_EQ(run.height, 600);
    EXPECT_EQ(run.state, "done");
  }
}

TEST(RunText, IgnoresUnknownKeysAndReadsExactFloats) {
  const float awkward = 0.1f * 7.0f - 123.456f;
  char value[32];
  std::snprintf(value, sizeof value, "%.9g", static_cast<double>(awkward));
  std::string text = SampleRun();
  // 17 is the length of "first_cell_x=-975", so exactly that key and value are swapped for the
  // nine-digit text.
  text.replace(text.find("first_cell_x=-975"), 17, std::string("first_cell_x=") + value);
  // An unknown key placed before all the others must be skipped without error.
  text.insert(0, "colour=blue\r\n");
  RunText run;
  std::string error;
  ASSERT_TRUE(ParseRunText(text, run, error)) << error;
  EXPECT_EQ(run.firstCellX, awkward);
}

TEST(RunText, RejectsShortAndGarbledFiles) {
  const std::string full = SampleRun();
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "no request"},
      {full.substr(0, full.find("state=")), "no state"},
      {full.substr(0, full.find("state=") + 8), "no state"},  // last line without its end
      {"garbage\r\n", "not key=value"},
      {std::string(full).replace(full.find("00ff00ff"), 8, "00FF00FF"), "request"},
      {std::string(full).replace(full.find("level=1"), 7, "level=2"), "not below levels"},
      {std::string(full).replace(full.find("cells=6"), 7, "cells=x"), "cells"},
      {std::string(full).replace(full.find("cell_size=150"), 13, "cell_size=-1"), "cell_size"},
      {std::string(full).replace(full.find("state=done"), 10, "state=maybe"), "state"},
      {std::string(full).replace(full.find("corner2_z=274.5"), 15, "corner2_z=1,5"), "corner2_z"},
  };
  for (const Case& c : cases) {
    RunText run;
    std::string error;
    EXPECT_FALSE(ParseRunText(c.text, run, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

}  // namespace
}  // namespace vmap
