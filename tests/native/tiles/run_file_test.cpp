/*
 * Checks the run.txt text format by round-tripping RunRecord through RunFileText and ParseRunFile,
 * and shows that the parser refuses any file that differs from the written form. It also checks
 * which write errors are fatal, how missing tiles are listed from a folder listing, and how
 * ChooseResume picks what to resume from the map folders found. The parser's rules show up as the
 * damaged cases: fixed key order, CRLF line ends, a 16-digit lowercase id and ranges on every
 * count.
 */
#include "tiles/run_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tiles/resume_plan.h"
#include "tiles/write_failure.h"

namespace {

// The id has zero nibbles so the writer must pad it to 16 digits, and the corners mix a tiny and a
// huge float so both the exponent and the plain float forms appear in the text.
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
  r.settleFrames = 5;
  r.settleMs = 250;
  r.untilStill = true;
  return r;
}

// Comparing bit patterns instead of float values catches a sign flip on zero and any rounding in
// the text round trip.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Floats are written with nine significant digits and trailing zeros dropped: 1.0e-7f becomes
// 1.00000001e-07, 0.1f becomes 0.100000001, and -3.0e7f stays plain as -30000000.
TEST(RunFileTest, WritesTheKeysInOrderWithCrLf) {
  EXPECT_EQ(RunFileText(Sample()),
            "request=00ab00cd00ef0012\r\nlevel=1\r\nlevels=2\r\ncorner1_x=-450.25\r\ncorner1_z=1.00000001e-07\r\n"
            "corner2_x=450\r\ncorner2_z=-30000000\r\ncell_size=150\r\ncells=6\r\nfirst_cell_x=-375\r\n"
            "first_cell_z=0.100000001\r\nwidth=1024\r\nheight=768\r\nstate=cancelled\r\nsettle_frames=5\r\n"
            "settle_ms=250\r\nuntil_still=1\r\n");
}

// A run.txt written before the settle keys existed settles as runs did then.
TEST(RunFileTest, AFileWithoutTheSettleKeysReadsAsTheDefaults) {
  // Cutting the text just before settle_frames keeps every older key, so the parse must fill in 3
  // frames, 1000 ms and untilStill false.
  const std::string text = RunFileText(Sample());
  const std::string old = text.substr(0, text.find("settle_frames="));
  RunRecord back;
  std::string error;
  ASSERT_TRUE(ParseRunFile(old, &back, &error)) << error;
  EXPECT_EQ(back.settleFrames, 3);
  EXPECT_EQ(back.settleMs, 1000);
  EXPECT_FALSE(back.untilStill);
  EXPECT_EQ(back.state, RunState::kCancelled);
}

// Seed 7 makes the 20000 random bit patterns the same on every run; the negated copy in
// firstCell.y checks the sign path too.
TEST(RunFileTest, FloatsReadBackToTheSameBits) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  RunRecord record = Sample();
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t raw = bits(random);
    float value;
    std::memcpy(&value, &raw, 4);
    // Infinities and NaNs are skipped, so only finite floats must survive the text form.
    if (!std::isfinite(value)) continue;
    record.cellSize = value;
    record.firstCell.y = -value;
    RunRecord back;
    std::string error;
    ASSERT_TRUE(ParseRunFile(RunFileText(record), &back, &error)) << error << " for " << RunFloatText(value);
    ASSERT_EQ(Bits(back.cellSize), Bits(value)) << RunFloatText(value);
    ASSERT_EQ(Bits(back.firstCell.y), Bits(-value));
  }
}

TEST(RunFileTest, ReadsBackEveryFieldAndRefusesDamagedFiles) {
  RunRecord back;
  std::string error;
  ASSERT_TRUE(ParseRunFile(RunFileText(Sample()), &back, &error)) << error;
  // Comparing the rewritten text against the original compares every field at once.
  EXPECT_EQ(RunFileText(back), RunFileText(Sample()));

  const std::string good = RunFileText(Sample());
  // Replaces only the first occurrence of from, so each damaged case differs from the good file in
  // one place.
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each entry breaks one rule. The parser must refuse it and leave a non-empty error: levels must
  // exceed level, the settle keys come all together or not at all, settle_frames runs 1 to 600,
  // settle_ms stops at 60000, and until_still is 0 or 1.
  const struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 10)},
      {"LF only", replace("level=1\r\n", "level=1\n")},
      {"keys swapped", replace("level=1\r\nlevels=2", "levels=2\r\nlevel=1")},
      {"upper-case id", replace("00ab00cd00ef0012", "002C76BCE35D88A7")},
      {"short id", replace("00ab00cd00ef0012", "ab00cd00ef0012")},
      {"level beyond the count", replace("level=1\r\n", "level=2\r\n")},
      {"negative cells", replace("cells=6", "cells=-6")},
      {"float with junk", replace("cell_size=150", "cell_size=150x")},
      {"unknown state", replace("state=cancelled", "state=paused")},
      {"extra line", good + "more=1\r\n"},
      {"only some settle keys", good.substr(0, good.find("settle_ms="))},
      {"no settle frames", replace("settle_frames=5", "settle_frames=0")},
      {"settle frames beyond 600", replace("settle_frames=5", "settle_frames=601")},
      {"settle ms beyond 60000", replace("settle_ms=250", "settle_ms=60001")},
      {"until still neither 0 nor 1", replace("until_still=1", "until_still=2")},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    EXPECT_FALSE(ParseRunFile(d.text, &back, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(RunFileTest, RequestIdsDiffer) { EXPECT_NE(NewRequestId(), NewRequestId()); }

// The last value shares the low bits of the first disk-full code but lacks its high bits, and it
// is neither fatal nor given a cause.
TEST(WriteFailureTest, OnlyFailuresNoLaterCellEscapesAreFatal) {
  const struct {
    std::uint32_t result;
    bool fatal;
    const char* cause;
  } cases[] = {
      {0x80070070u, true, "the disk is full"},
      {0x80070027u, true, "the disk is full"},
      {0x80070003u, true, "the folder is gone"},
      {0x80070005u, true, "access is denied"},
      {0x8007001Du, false, ""},
      {0x80070057u, false, ""},
      {0x80070032u, false, ""},
      {0x80004005u, false, ""},
      {0x00000070u, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(IsFatalWriteError(SystemErrorOf(c.result)), c.fatal);
    EXPECT_EQ(FatalWriteCause(SystemErrorOf(c.result)), c.cause);
  }
}

TEST(ResumePlanTest, MissingTilesAreListedRowByRowAndCutAfterTen) {
  const std::vector<std::string> names = {
      "info.txt", "run.txt", "grid_0_0.tga", "grid_0_2.tga", "grid_1_1.tga.partial", "grid_2_2.tga"};
  // A tile counts as written only when its grid_row_col.tga file exists. A .partial file does not
  // count and other files are ignored, so of 3 by 3 tiles three are written and six are missing,
  // in row order.
  const std::vector<TileIndex> missing = MissingTiles(3, names);
  EXPECT_EQ(missing, (std::vector<TileIndex>{{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}));
  EXPECT_EQ(MissingTilesText(3, 9, missing),
            "3 of 9 tiles written; missing: grid_0_1, grid_1_0, grid_1_1, grid_1_2, grid_2_0, grid_2_1");
  // With nothing written in a 4 by 4 grid, the text lists the first ten of 16 and summarises the
  // other 6.
  const std::vector<TileIndex> many = MissingTiles(4, {});
  EXPECT_EQ(MissingTilesText(0, 16, many),
            "0 of 16 tiles written; missing: grid_0_0, grid_0_1, grid_0_2, grid_0_3, grid_1_0, grid_1_1, grid_1_2, "
            "grid_1_3, grid_2_0, grid_2_1, ... (6 more)");
  EXPECT_TRUE(MissingTiles(0, {}).empty());
}

// The newest folder with a run file decides. Running, cancelled, or done with tiles missing
// resumes that folder; done on level 0 of 2 resumes the next levels; done on the last level
// resumes nothing, even when an older folder is unfinished.
TEST(ResumePlanTest, TheNewestMapFolderWithARunFileDecides) {
  const auto folder = [](int number, std::uint64_t id, int level, int levels, RunState state, int missing) {
    MapFolderFound found;
    found.number = number;
    found.hasRunFile = true;
    found.record.requestId = id;
    found.record.level = level;
    found.record.levels = levels;
    found.record.state = state;
    found.missingTiles = missing;
    return found;
  };
  // The bare folder has the highest number but no run file, so it never decides: in "stopped
  // between levels" folder 1 still wins.
  MapFolderFound bare;
  bare.number = 9;
  struct Case {
    const char* what;
    std::vector<MapFolderFound> folders;
    ResumeKind kind;
    int number;
  };
  const Case cases[] = {
      {"no folders", {}, ResumeKind::kNothing, 0},
      {"folders without run files", {bare}, ResumeKind::kNothing, 0},
      {"all done", {folder(1, 7, 0, 1, RunState::kDone, 0)}, ResumeKind::kNothing, 1},
      {"killed mid-level", {folder(1, 7, 0, 2, RunState::kRunning, 5)}, ResumeKind::kFolder, 1},
      {"cancelled, nothing missing yet", {folder(1, 7, 0, 1, RunState::kCancelled, 0)}, ResumeKind::kFolder, 1},
      {"done with tiles missing", {folder(2, 7, 0, 1, RunState::kDone, 1)}, ResumeKind::kFolder, 2},
      {"stopped between levels", {folder(1, 7, 0, 2, RunState::kDone, 0), bare}, ResumeKind::kNextLevels, 1},
      {"both levels there",
       {folder(2, 7, 1, 2, RunState::kDone, 0), folder(1, 7, 0, 2, RunState::kDone, 0)},
       ResumeKind::kNothing,
       2},
      {"older unfinished folder, newer done one",
       {folder(1, 5, 0, 1, RunState::kStopped, 3), folder(2, 7, 0, 1, RunState::kDone, 0)},
       ResumeKind::kNothing,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResumeChoice choice = ChooseResume(c.folders);
    EXPECT_EQ(choice.kind, c.kind);
    // The folder number only matters when there is something to resume.
    if (c.kind != ResumeKind::kNothing) {
      EXPECT_EQ(choice.number, c.number);
    }
  }
}

}  // namespace
