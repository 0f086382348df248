#include "generation/request_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error_words.h"
#include "base/result.h"
#include "generation/resume_plan.h"

namespace {

TEST(RequestIdTest, RequestIdsDiffer) { EXPECT_NE(NewRequestId(), NewRequestId()); }

TEST(WriteFailureTest, OnlyFailuresNoLaterCellEscapesAreFatal) {
  // A tile's failure carries a system error (the durable write's) or an
  // HRESULT (the encoder's, the GPU's); both are told apart the same way.
  const struct {
    CodeKind kind;
    std::uint32_t code;
    bool fatal;
    const char* cause;
  } cases[] = {
      {CodeKind::kHresult, 0x80070070u, true, "the disk is full"},
      {CodeKind::kHresult, 0x80070027u, true, "the disk is full"},
      {CodeKind::kHresult, 0x80070003u, true, "the folder is gone"},
      {CodeKind::kHresult, 0x80070005u, true, "access is denied"},
      {CodeKind::kHresult, 0x8007001Du, false, ""},
      {CodeKind::kHresult, 0x80070057u, false, ""},
      {CodeKind::kHresult, 0x80070032u, false, ""},
      {CodeKind::kHresult, 0x80004005u, false, ""},
      {CodeKind::kHresult, 0x00000070u, false, ""},
      {CodeKind::kSystemError, 0x70u, true, "the disk is full"},
      {CodeKind::kSystemError, 0x27u, true, "the disk is full"},
      {CodeKind::kSystemError, 0x3u, true, "the folder is gone"},
      {CodeKind::kSystemError, 0x5u, true, "access is denied"},
      {CodeKind::kSystemError, 0x20u, false, ""},
      {CodeKind::kDetourStatus, 0x5u, false, ""},
  };
  for (const auto& c : cases) {
    const Result failed = Result::Failure(c.kind, c.code, "writing", "words");
    SCOPED_TRACE(failed.Text());
    EXPECT_EQ(IsFatalWriteError(SystemErrorOf(failed)), c.fatal);
    EXPECT_EQ(FatalWriteCause(SystemErrorOf(failed)), c.cause);
  }
}

TEST(ResumePlanTest, MissingTilesAreListedRowByRowAndCutAfterTen) {
  const std::vector<std::string> names = {
      "info.txt", "run.txt", "grid_0_0.tga", "grid_0_2.tga", "grid_1_1.tga.partial", "grid_2_2.tga"};
  const std::vector<TileIndex> missing = MissingTiles(3, names);
  EXPECT_EQ(missing, (std::vector<TileIndex>{{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}));
  EXPECT_EQ(MissingTilesText(3, 9, missing),
            "3 of 9 tiles written; missing: grid_0_1, grid_1_0, grid_1_1, grid_1_2, grid_2_0, grid_2_1");
  const std::vector<TileIndex> many = MissingTiles(4, {});
  EXPECT_EQ(MissingTilesText(0, 16, many),
            "0 of 16 tiles written; missing: grid_0_0, grid_0_1, grid_0_2, grid_0_3, grid_1_0, grid_1_1, grid_1_2, "
            "grid_1_3, grid_2_0, grid_2_1, ... (6 more)");
  EXPECT_TRUE(MissingTiles(0, {}).empty());
}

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
    if (c.kind != ResumeKind::kNothing) {
      EXPECT_EQ(choice.number, c.number);
    }
  }
}

}  // namespace
