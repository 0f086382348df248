/*
 * Tests the capture files helpers by writing values to text and reading them back. The helpers
 * cover the run.txt key=value record, the float text used in info files, tile and map folder
 * names, TGA tile checks and info.txt. Most tests write a record, parse it back, and compare
 * either the text or the exact float bits. Damaged or edited inputs must be refused, and the error
 * must contain a given phrase. The helpers Sample, Bits, Format and TgaHeader build the inputs
 * that several tests share.
 */
#include "capture_files/capture_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a record whose fields test the formatting. The request id has zero bytes inside it, so
// every hex pair keeps its leading zero. Some floats need nine significant digits, one float is
// large and negative, and the state is not the default. The pace fields are left unset, so the
// expected text shows what RunFileText writes for them: 3, 1000 and 0.
RunRecord Sample() {
  RunRecord r;
  r.requestId = 0x00ab00cd00ef0012ull;
  r.level = 1;
  r.levels = 2;
  r.corner1 = {-450.25f, 1.0e-7f};
  r.corner2 = {450.0f, -3.0e7f};
  r.cellSize = 150.0f;
  r.cells = 6;
  r.firstCell = {-375.0f, 0.1f};
  r.width = 1024;
  r.height = 768;
  r.state = RunState::kCancelled;
  return r;
}

// Copies the float's 32-bit pattern with memcpy. Comparing patterns checks an exact round trip,
// which float == would not, since it treats -0 and 0 as equal.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Keys come in a fixed order and each line ends in CR LF. A float gets as many digits as it needs
// to read back exactly, so 0.1f becomes 0.100000001 and 1.0e-7f becomes 1.00000001e-07, while
// whole values such as 450 have no decimal point.
TEST(RunFileTest, WritesTheKeysInOrderWithCrLf) {
  EXPECT_EQ(RunFileText(Sample()),
            "request=00ab00cd00ef0012\r\nlevel=1\r\nlevels=2\r\ncorner1_x=-450.25\r\ncorner1_z=1.00000001e-07\r\n"
            "corner2_x=450\r\ncorner2_z=-30000000\r\ncell_size=150\r\ncells=6\r\nfirst_cell_x=-375\r\n"
            "first_cell_z=0.100000001\r\nwidth=1024\r\nheight=768\r\nstate=cancelled\r\nsettle_frames=3\r\n"
            "settle_ms=1000\r\nuntil_still=0\r\n");
}

// The fixed seed 7 makes the 20000 random bit patterns the same on every run.
TEST(RunFileTest, FloatsReadBackToTheSameBits) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  RunRecord record = Sample();
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t raw = bits(random);
    float value;
    std::memcpy(&value, &raw, 4);
    // Skips NaN and infinities, which the parser refuses as values.
    if (!std::isfinite(value)) continue;
    // Any float as a centre; a cell size within what a grid can span.
    const float size = std::fabs(value);
    // Also drops zero and -0. The damaged-file test below shows that cell_size 3e38 and 1e39 are
    // refused, so only sizes up to 1e37 are tried.
    if (!(size > 0.0f) || size > 1e37f) continue;
    record.cellSize = size;
    // The same pattern is checked twice: as a positive cell size and, negated, as a signed
    // coordinate.
    record.firstCell.z = -value;
    RunRecord back;
    std::string error;
    // On failure the message shows the value as RunFloatText writes it, which is the text that
    // failed to parse.
    ASSERT_TRUE(ParseRunFile(RunFileText(record), &back, &error)) << error << " for " << RunFloatText(value);
    ASSERT_EQ(Bits(back.cellSize), Bits(size)) << RunFloatText(value);
    ASSERT_EQ(Bits(back.firstCell.z), Bits(-value));
  }
}

TEST(RunFileTest, ReadsBackEveryFieldInAnyOrderAndEitherLineEnd) {
  RunRecord back;
  std::string error;
  ASSERT_TRUE(ParseRunFile(RunFileText(Sample()), &back, &error)) << error;
  EXPECT_EQ(RunFileText(back), RunFileText(Sample()));

  // Keys in another order, LF ends, an unknown key, and no pace keys (a
  // file written before them): the same record with the pace defaults.
  std::string text = RunFileText(Sample());
  // The three pace keys are last, so cutting just before settle_frames= drops all of them. This
  // imitates a file written without pace keys.
  text = text.substr(0, text.find("settle_frames="));
  const std::size_t state = text.find("state=");
  // Moves the state line, now the last one, to the front after an unknown key. The text then
  // starts "colour=blue\nstate=cancelled\r\nrequest=...".
  text = "colour=blue\n" + text.substr(state) + text.substr(0, state);
  // Removes the CR of each CR LF to leave LF ends. The search starts from the beginning each time,
  // because every erase shifts the later positions.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) text.erase(at, 1);
  ASSERT_TRUE(ParseRunFile(text, &back, &error)) << error;
  // The pace keys are missing, so the parsed record must hold the defaults for the text to equal
  // Sample's again.
  EXPECT_EQ(RunFileText(back), RunFileText(Sample()));

  // Non-default pace values, including a settle time of 0 and untilStill set, must survive the
  // round trip.
  RunRecord paced = Sample();
  paced.settleFrames = 600;
  paced.settleMs = 0;
  paced.untilStill = true;
  ASSERT_TRUE(ParseRunFile(RunFileText(paced), &back, &error)) << error;
  EXPECT_EQ(back.settleFrames, 600);
  EXPECT_EQ(back.settleMs, 0);
  EXPECT_TRUE(back.untilStill);
}

// Every damaged or edited run.txt is refused with a reason that names the
// value, so the panel and the map tool can say why.
TEST(RunFileTest, RefusesDamagedFilesAndValuesBeyondTheLimits) {
  const std::string good = RunFileText(Sample());
  // Replaces the first occurrence of from in the good text. from must occur in it, because
  // std::string::replace throws out_of_range when find returns npos.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each entry pairs a text with a phrase its error must contain. Cutting at state=+8 leaves
  // "state=ca" with no line end, while cutting at cells=+3 leaves only "cel". A name or value that
  // is out of range is quoted back in the error.
  const struct {
    std::string text;
    std::string reason;
  } damaged[] = {
      {"", "is empty"},
      {good.substr(0, good.find("state=") + 8), "is cut short (no state)"},
      {good.substr(0, good.find("cells=") + 3), "is cut short (no cells)"},
      {good.substr(0, good.find("cells=")), "has no cells"},
      {good.substr(0, good.find("height=")) + good.substr(good.find("state=")), "has no height"},
      {good + "cells=6\r\n", "has cells twice"},
      {"garbage\r\n" + good, "line 1 \"garbage\" is not key=value"},
      {std::string("request=\0\r\n", 12) + good, "binary"},
      {good + std::string(kMaxRunFileBytes, '#') + "\r\n",
       "larger than " + std::to_string(kMaxRunFileBytes) + " bytes"},
      {replace("00ab00cd00ef0012", "002C76BCE35D88A7"), "says request 002C76BCE35D88A7"},
      {replace("00ab00cd00ef0012", "ab00cd00ef0012"), "says request"},
      {replace("cells=6", "cells=1000000"), "says 1000000 cells per side"},
      {replace("cells=6", "cells=1025"), "says 1025 cells per side"},
      {replace("cells=6", "cells=0"), "says 0 cells per side"},
      {replace("cells=6", "cells=-6"), "says -6 cells per side"},
      {replace("levels=2", "levels=40"), "says levels 40, not a whole number from 1 to 16"},
      {replace("level=1\r\n", "level=2\r\n"), "says level 2, not a whole number from 0 to 1"},
      {replace("cell_size=150", "cell_size=nan"), "says cell_size nan, not a finite number"},
      {replace("cell_size=150", "cell_size=inf"), "says cell_size inf"},
      {replace("cell_size=150", "cell_size=1e39"), "says cell_size 1e39"},
      {replace("cell_size=150", "cell_size=0"), "says cell_size 0, not a positive number"},
      {replace("cell_size=150", "cell_size=-300"), "says cell_size -300, not a positive number"},
      {replace("cell_size=150", "cell_size=150x"), "says cell_size 150x"},
      {replace("cell_size=150", "cell_size=3e38"), "beyond the range of a float"},
      {replace("height=768", "height=0"), "says height 0"},
      {replace("height=768", "height=20000"), "says height 20000, not a whole number from 1 to 16384"},
      {replace("width=1024", "width=700"), "says width 700, not a whole number from 768 to 65535"},
      {replace("state=cancelled", "state=paused"), "says state paused"},
      {replace("settle_frames=3", "settle_frames=0"), "says settle_frames 0"},
      {replace("settle_ms=1000", "settle_ms=60001"), "says settle_ms 60001"},
      {replace("until_still=0", "until_still=2"), "says until_still 2"},
  };
  // Matching a substring lets an error message add context around the phrase it must name.
  for (const auto& d : damaged) {
    RunRecord back;
    std::string error;
    EXPECT_FALSE(ParseRunFile(d.text, &back, &error)) << d.reason;
    EXPECT_NE(error.find(d.reason), std::string::npos) << "expected \"" << d.reason << "\", got \"" << error << "\"";
  }
  // The largest values within the limits still read.
  RunRecord back;
  std::string error;
  // These are the upper limits themselves (1024 cells, 16 levels), just inside the values refused
  // above.
  EXPECT_TRUE(ParseRunFile(replace("cells=6", "cells=1024"), &back, &error)) << error;
  EXPECT_TRUE(ParseRunFile(replace("levels=2", "levels=16"), &back, &error)) << error;
}

// The level's name is kept on one line whatever it holds, and read back as
// it was; a file without it (written before it was kept) still reads.
TEST(RunFileTest, TheLevelsNameReadsBackAsItWasWritten) {
  // Sets only cell size, cell count, width and height, to values inside the limits. The other
  // fields keep their defaults.
  RunRecord record;
  record.cellSize = 300.0f;
  record.cells = 3;
  record.width = 800;
  record.height = 600;
  // The names include a backslash, CR LF, '=' and DEL; valid UTF-8 and a lone 0xff byte; and the
  // longest allowed name, made entirely of newlines.
  for (const std::string& name : {std::string("MP_Sim"), std::string("a\\b\r\nc=d\x7f"),
                                  std::string("Caf\xc3\xa9 \xff"), std::string(kMaxLevelNameBytes, '\n')}) {
    SCOPED_TRACE(name.size());
    record.levelName = name;
    const std::string text = RunFileText(record);
    // The line count stays the same whatever the name holds, so any newline inside the name must
    // be written escaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18) << "one line each";
    RunRecord back;
    std::string error;
    ASSERT_TRUE(ParseRunFile(text, &back, &error)) << error;
    EXPECT_EQ(back.levelName, name);
  }
  // An empty name still reads back, yet "level_name=" with an empty value is refused below. So an
  // empty name is written as no line at all, and base has no level_name line to clash with.
  record.levelName.clear();
  RunRecord back;
  std::string error;
  ASSERT_TRUE(ParseRunFile(RunFileText(record), &back, &error)) << error;
  EXPECT_TRUE(back.levelName.empty());
  const std::string base = RunFileText(record);
  // Each bad line is refused: an empty value, an unknown escape \q, a hex escape with one digit,
  // and a raw tab. rfind(prefix, 0) == 0 checks that the error starts with "says level_name ".
  for (const char* bad : {"level_name=\r\n", "level_name=a\\q\r\n", "level_name=a\\x4\r\n", "level_name=a\tb\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRunFile(base + bad, &back, &error));
    EXPECT_EQ(error.rfind("says level_name ", 0), 0u) << error;
  }
}

// The tiles not proven read back in their order; a level with more than
// the file names keeps the first and counts the rest; a name that is not a
// tile of the grid, or comes twice, damages the file.
TEST(RunFileTest, TheTilesNotProvenReadBackAsWritten) {
  RunRecord record = Sample();
  record.state = RunState::kDone;
  record.unproven = {{0, 1}, {5, 5}, {2, 0}};
  std::string text = RunFileText(record);
  // Tiles are written as one comma list of grid_row_column names in the record's order. With every
  // tile named, no unproven_more key is written.
  EXPECT_NE(text.find("\r\nunproven=grid_0_1,grid_5_5,grid_2_0\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("unproven_more"), std::string::npos);
  RunRecord back;
  std::string error;
  ASSERT_TRUE(ParseRunFile(text, &back, &error)) << error;
  EXPECT_EQ(back.unproven, record.unproven);
  EXPECT_EQ(back.unprovenMore, 0);

  // A whole grid of 1024 x 1024 not proven: the file stays within what a
  // reader reads.
  record.cells = kMaxCellsPerSide;
  record.unproven.clear();
  // Counts down from the last tile: i = 0 gives (1023, 1023), i = 1 gives (1023, 1022) and i =
  // 1024 gives (1022, 1023). This makes 10 tiles more than a file names.
  for (int i = 0; i < kMaxUnprovenNamed + 10; ++i) record.unproven.push_back({1023 - i / 1024, 1023 - i % 1024});
  text = RunFileText(record);
  EXPECT_LE(text.size(), kMaxRunFileBytes);
  ASSERT_TRUE(ParseRunFile(text, &back, &error)) << error;
  // Only kMaxUnprovenNamed names remain after the round trip, the first ones written, and the
  // other 10 are kept as a count.
  EXPECT_EQ(back.unproven.size(), static_cast<std::size_t>(kMaxUnprovenNamed));
  EXPECT_EQ(back.unproven.front(), (std::pair<int, int>{1023, 1023}));
  EXPECT_EQ(back.unprovenMore, 10);
  // Writing the read record gives the same text, so the count is written out and read back
  // unchanged.
  EXPECT_EQ(RunFileText(back), text);

  // Sample has 6 cells per side, so rows and columns run from 0 to 5. The names must use the exact
  // written form, with no leading zeros and no .tga suffix. With one tile named out of 36, the
  // count beside it may be at most 35.
  const std::string base = RunFileText(Sample());
  const struct {
    const char* lines;
    const char* error;
  } damaged[] = {
      {"unproven=grid_6_0\r\n", "says unproven grid_6_0, not a tile of its 6 x 6 grid"},
      {"unproven=grid_0_1,grid_0_1\r\n", "says unproven grid_0_1 twice"},
      {"unproven=grid_0_1,\r\n", "says unproven with a name missing after its last comma"},
      {"unproven=grid_01_1\r\n", "says unproven grid_01_1, not a tile of its 6 x 6 grid"},
      {"unproven=grid_0_1.tga\r\n", "says unproven grid_0_1.tga, not a tile of its 6 x 6 grid"},
      {"unproven=grid_0_1\r\nunproven_more=36\r\n", "says unproven_more 36, not a whole number from 0 to 35"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.lines);
    EXPECT_FALSE(ParseRunFile(base + d.lines, &back, &error));
    // Unlike the other tables, these errors must match exactly.
    EXPECT_EQ(error, d.error);
  }
  // A file from before the key, or with it empty, names none.
  for (const std::string& text : {base, base + "unproven=\r\n"}) {
    ASSERT_TRUE(ParseRunFile(text, &back, &error)) << error;
    EXPECT_TRUE(back.unproven.empty());
  }
}

TEST(RunFileTest, CellCentresAreComputedAsTheRunComputesThem) {
  RunRecord record = Sample();
  record.firstCell = {-375.0f, 0.1f};
  record.cellSize = 1.171875f;
  // Row 3 moves z and column 5 moves x, each as index times cell size plus the first cell.
  // 1.171875 is exact in float, so x comes to -369.140625. Adding 0.1f rounds, so the exact
  // EXPECT_EQ needs the same float operations in the same order.
  const MapPoint centre = RunCellCentre(record, 3, 5);
  EXPECT_EQ(centre.x, 5.0f * 1.171875f + -375.0f);
  EXPECT_EQ(centre.z, 3.0f * 1.171875f + 0.1f);
}

// FormatInfoFloat returns the number of characters it wrote, so the buffer needs no terminating
// NUL.
std::string Format(float value) {
  char text[kFloatTextSize];
  return std::string(text, FormatInfoFloat(value, text));
}

// Six significant digits with trailing zeros dropped. The exponent form is used once the exponent
// is below -4 or at least 6, so 0.0001 stays fixed but 0.00001 becomes 1e-05. 999999.5 rounds up
// to 1e+06. The hexfloat value is the float nearest 0.05, which reads "0.05" at six digits.
TEST(CaptureNumbersTest, InfoFloatsAreWrittenInGeneralNotationWithSixDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {500.0f, "500"},
      {62.5f, "62.5"},
      {0.25f, "0.25"},
      {-2.5f, "-2.5"},
      {2.5e6f, "2.5e+06"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {28.0f, "28"},
      {123456.0f, "123456"},
      {1234567.0f, "1.23457e+06"},
      {0.0001f, "0.0001"},
      {0.00001f, "1e-05"},
      {1.0f / 3.0f, "0.333333"},
      {999999.5f, "1e+06"},
      {0x1.9999a2p-5f, "0.05"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.value;
}

// The C library's %g is the reference for every other value.
TEST(CaptureNumbersTest, InfoFloatFormattingMatchesPrintfGeneralNotation) {
  std::mt19937 random(12345);
  // Adds the special values and two values where rounding to six digits carries into the next
  // power of ten, which changes the exponent.
  std::vector<float> values = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               9.999995e-5f,
                               9.999996e5f};
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // Each pass adds one random bit pattern (NaN and infinity included) and one multiple of 1/64.
    // The multiple comes from an integer in [-1000000, 1000000], so it lies within ±15625.
    values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 64.0f);
  }
  for (float value : values) {
    char expected[64];
    // Widening a float to double is exact, so %g formats the same value that Format receives.
    std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
    // hexfloat prints the exact value of the float that failed.
    ASSERT_EQ(Format(value), expected) << std::hexfloat << value;
  }
}

TEST(CaptureNumbersTest, ReadsEveryGeneralFormAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  // Accepts only decimal digits with an optional sign, point and e/E exponent. It refuses empty
  // text, a comma, trailing or leading characters, nan, inf, hex, and values beyond the float
  // range such as 1e39.
  const Case cases[] = {
      {"3", true, 3.0f},
      {"-0", true, -0.0f},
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
      {"1e39", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    float value = 0.0f;
    EXPECT_EQ(ParseFloatText(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(TileNameTest, OnlyTheCanonicalNameOfATileReadsBack) {
  EXPECT_EQ(TileName(0, 3), "grid_0_3");
  EXPECT_EQ(TileFileName(12, 1023), "grid_12_1023.tga");
  struct Case {
    const char* name;
    bool ok;
    int row, column;
  };
  // Only grid_<row>_<column>.tga reads back. Numbers must have no leading zeros or signs and must
  // be below 1024, and the suffix must be lowercase and last.
  const Case cases[] = {
      {"grid_0_3.tga", true, 0, 3},   {"grid_1023_7.tga", true, 1023, 7}, {"grid_01_2.tga", false, 0, 0},
      {"grid_1_+2.tga", false, 0, 0}, {"grid_-1_2.tga", false, 0, 0},     {"grid_1_2.tga.partial", false, 0, 0},
      {"grid_1_2.TGA", false, 0, 0},  {"grid_1_2_3.tga", false, 0, 0},    {"grid_1024_0.tga", false, 0, 0},
      {"grid__2.tga", false, 0, 0},   {"grid_1_.tga", false, 0, 0},       {"info.txt", false, 0, 0},
  };
  for (const Case& c : cases) {
    int row = -1, column = -1;
    EXPECT_EQ(ParseTileFileName(c.name, &row, &column), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(row, c.row) << c.name;
      EXPECT_EQ(column, c.column) << c.name;
    }
  }
  // A name counts as partial only when something comes before the ".partial" suffix.
  EXPECT_TRUE(HasPartialSuffix("grid_1_2.tga.partial"));
  EXPECT_TRUE(HasPartialSuffix("run.txt.partial"));
  EXPECT_FALSE(HasPartialSuffix(".partial"));
  EXPECT_FALSE(HasPartialSuffix("grid_1_2.tga"));
}

// A map folder's name reads back only as MapFolderPath writes it, so the
// scan never takes "map01" or "map+1" for map1, nor a number it could not
// write.
TEST(MapFolderNameTest, OnlyTheWrittenFormReadsBack) {
  // Joins the level path and "map" plus the number with a backslash.
  EXPECT_EQ(MapFolderPath(".\\Vantorel\\MP_Sim", 12), ".\\Vantorel\\MP_Sim\\map12");
  const struct {
    const char* name;
    int number;
  } cases[] = {
      {"map1", 1},  {"map999999999", 999999999},    {"map0", 0},  {"map01", 0}, {"map", 0},          {"map+1", 0},
      {"map-1", 0}, {"map1000000000", 0},           {"map1 ", 0}, {"Map1", 0},  {"map1.partial", 0}, {"mapx", 0},
      {"xmap1", 0}, {"map99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMapFolderName(c.name), c.number) << c.name;
    if (c.number != 0) {
      // Each accepted number is written back as the same folder name.
      EXPECT_EQ(MapFolderPath("L", c.number), std::string("L\\") + c.name);
    }
  }
}

// Builds an 18-byte TGA header. Byte 2 holds the image type and byte 16 the pixel depth, while
// bytes 12–15 hold width and height little-endian. 0x20 sets the descriptor's top-left origin bit.
std::vector<std::uint8_t> TgaHeader(int type, int width, int height, int depth) {
  std::vector<std::uint8_t> header(18, 0);
  header[2] = static_cast<std::uint8_t>(type);
  header[12] = static_cast<std::uint8_t>(width & 0xff);
  header[13] = static_cast<std::uint8_t>(width >> 8);
  header[14] = static_cast<std::uint8_t>(height & 0xff);
  header[15] = static_cast<std::uint8_t>(height >> 8);
  header[16] = static_cast<std::uint8_t>(depth);
  header[17] = 0x20;
  return header;
}

TEST(TileFileTest, ATileCountsOnlyWithItsHeaderAndItsWholeSize) {
  // 18 + 600 * 600 * 4 = 1440018, the number quoted in the errors for a wrong size.
  const std::uint64_t whole = 18 + 600ull * 600 * 4;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> header;
    std::uint64_t size;
    bool ok;
    const char* reason;
  };
  // Type 2 is accepted at 24 or 32 bits and type 3 (grey) at 8 bits. The file size must equal the
  // header plus the pixels exactly, and the side must be 600. Run-length type 10 is refused, as is
  // grey at 32 bits.
  const Case cases[] = {
      {"a whole 32-bit tile", TgaHeader(2, 600, 600, 32), whole, true, ""},
      {"a whole 24-bit tile", TgaHeader(2, 600, 600, 24), 18 + 600ull * 600 * 3, true, ""},
      {"a whole 8-bit grey tile", TgaHeader(3, 600, 600, 8), 18 + 600ull * 600, true, ""},
      {"0 bytes (a power cut)", {}, 0, false, "is 0 bytes, shorter than a TGA header"},
      {"cut short", TgaHeader(2, 600, 600, 32), whole - 1, false, "not the 1440018 of its header"},
      {"longer than its header says", TgaHeader(2, 600, 600, 32), whole + 1, false, "not the 1440018"},
      {"another side", TgaHeader(2, 768, 768, 32), 18 + 768ull * 768 * 4, false, "is 768 x 768, not 600 square"},
      {"not square", TgaHeader(2, 800, 600, 32), 18 + 800ull * 600 * 4, false, "is 800 x 600"},
      {"run-length encoded", TgaHeader(10, 600, 600, 32), whole, false, "not an uncompressed TGA"},
      {"grey at 32 bits", TgaHeader(3, 600, 600, 32), whole, false, "not an uncompressed TGA"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(TileFileMatches(c.header.data(), c.header.size(), c.size, 600, &why), c.ok) << c.what;
    // For the accepted cases the reason is "", which is always found, so their why text is not
    // checked.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

TEST(InfoFileTest, WritesAndReadsBackTheFiveLineExample) {
  InfoFile info;
  info.tileSide = 600;
  info.cells = 2;
  info.cellSize = 40.0f;
  info.rows = {{{28.0f, -20.0f}, {68.0f, -20.0f}}, {{28.0f, 20.0f}, {68.0f, 20.0f}}};
  const std::string text = InfoText(info);
  // Three header lines (tile side, cells, cell size) are followed by one line per row, with an "x
  // z|" entry for each cell. rows[r][c] holds the centre of row r, column c.
  EXPECT_EQ(text, "600\r\n2\r\n40\r\n28 -20|68 -20|\r\n28 20|68 20|\r\n");
  InfoFile back;
  std::string error;
  ASSERT_TRUE(ParseInfoFile(text, &back, &error)) << error;
  EXPECT_EQ(InfoText(back), text);
  // Complete holds here because the file has all 2 rows, each with all 2 entries.
  EXPECT_TRUE(back.Complete());
}

TEST(InfoFileTest, ReadsCrLfAndLfAndExponentForms) {
  InfoFile info;
  std::string error;
  ASSERT_TRUE(ParseInfoFile("600\n2\n150\n-990 -550|-840 -550|\n-990 -400|-840 -400|\n", &info, &error)) << error;
  EXPECT_EQ(info.rows[1][1].x, -840.0f);
  EXPECT_EQ(info.rows[1][1].z, -400.0f);
  // Numbers in exponent form are read the same way as plain decimals.
  ASSERT_TRUE(ParseInfoFile("600\r\n1\r\n2e+06\r\n1e+06 -1.5e-05|\r\n", &info, &error)) << error;
  EXPECT_EQ(info.cellSize, 2e6f);
  EXPECT_EQ(info.rows[0][0].z, -1.5e-5f);
}

TEST(InfoFileTest, ReadsAnUnfinishedFileAsFarAsItGoes) {
  struct Case {
    const char* text;
    std::size_t rows;
    std::size_t lastRowEntries;
    const char* note;
  };
  // A file cut short still parses. The rows it has are kept, any half-written entry is dropped,
  // and a note on what is missing goes into unfinished.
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
    InfoFile info;
    std::string error;
    ASSERT_TRUE(ParseInfoFile(c.text, &info, &error)) << c.text << ": " << error;
    EXPECT_FALSE(info.Complete()) << c.text;
    ASSERT_EQ(info.rows.size(), c.rows) << c.text;
    if (c.rows > 0) {
      EXPECT_EQ(info.rows.back().size(), c.lastRowEntries) << c.text;
    }
    // The first note must say how far the file got, for example "has 1 of 2 rows".
    ASSERT_FALSE(info.unfinished.empty());
    EXPECT_NE(info.unfinished.front().find(c.note), std::string::npos) << info.unfinished.front();
  }
}

TEST(InfoFileTest, RejectsWhatIsNotInfoTxtWithTheLineAtFault) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // Header values have limits: the tile side runs from 1 to 16384, and the cell count must be a
  // whole number below 2048 with no decimals or exponent. A row entry must hold exactly two finite
  // numbers, and a row line must end in '|'. Extra entries or rows are refused, and the error
  // names the line at fault.
  const Case cases[] = {
      {"", "0 of its 3 header lines"},
      {"600\r\n3\r\n", "2 of its 3 header lines"},
      {"600\r\n3\r\n30", "2 of its 3 header lines"},  // a header line without its end
      {"six\r\n3\r\n300\r\n", "line 1"},
      {"0\r\n3\r\n300\r\n", "line 1"},
      {"16385\r\n3\r\n300\r\n", "line 1"},
      {"600\r\n2.5\r\n300\r\n", "line 2"},
      {"600\r\n-3\r\n300\r\n", "line 2"},
      {"600\r\n1e+09\r\n300\r\n", "line 2"},
      {"600\r\n2048\r\n300\r\n", "line 2"},
      {"600\r\n3\r\n-300\r\n", "line 3: cell size \"-300\" is not a positive number"},
      {"600\r\n3\r\n0\r\n", "line 3"},
      {"600\r\n3\r\nnan\r\n", "line 3"},
      {"600\r\n3\r\nabc\r\n", "line 3"},
      {"600\r\n1\r\n300\r\n1 2 3|\r\n", "line 4"},
      {"600\r\n1\r\n300\r\nnan 2|\r\n", "line 4"},
      {"600\r\n1\r\n300\r\n1 2\r\n", "does not end in '|'"},
      {"600\r\n1\r\n300\r\n1 2|3 4|\r\n", "more entries than the 1 cells"},
      {"600\r\n1\r\n300\r\n1 2|\r\n1 2|\r\n", "more rows"},
      {std::string("600\r\n1\r\n3\0\r\n", 12), "binary"},
  };
  for (const Case& c : cases) {
    InfoFile info;
    std::string error;
    EXPECT_FALSE(ParseInfoFile(c.text, &info, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "for " << c.text << " got: " << error;
  }
}

}  // namespace
