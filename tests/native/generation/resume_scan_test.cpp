// The look for an unfinished map folder that the panel's "Resume" offer
// needs: bounded work whatever the folders hold, and the reason when the
// newest unfinished folder cannot be resumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform.h"
#include "capture_files/capture_files.h"
#include "generation/grid_plan.h"
#include "generation/resume_plan.h"
#include "support/scoped_platform.h"
#include "support/temp_folder.h"
#include "support/whole_tile.h"

namespace {

namespace fs = std::filesystem;

// The record with the corners and first cell of a square of its cells, as
// the run plans them.
RunRecord Planned(RunRecord record) {
  record.corner1 = {0.0f, 0.0f};
  const float side = static_cast<float>(record.cells) * record.cellSize;
  record.corner2 = {side, side};
  record.firstCell = PlanQuietly(record.corner1, record.corner2, record.cellSize).startCell;
  return record;
}

RunRecord Unfinished() {
  RunRecord record;
  record.requestId = 0x1234;
  record.levels = 2;
  record.cellSize = 300.0f;
  record.cells = 3;
  record.width = 800;
  record.height = 600;
  record.state = RunState::kRunning;
  return Planned(record);
}

void WriteRunFile(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  std::ofstream(folder / "run.txt", std::ios::binary) << text;
}

// A folder as a finished capture leaves it: run.txt done and every tile whole.
void WriteDoneFolder(const fs::path& folder, RunRecord record) {
  record.state = RunState::kDone;
  WriteRunFile(folder, RunFileText(record));
  for (int row = 0; row < record.cells; ++row) {
    for (int column = 0; column < record.cells; ++column) {
      WriteWholeTile(folder / TileFileName(row, column), static_cast<int>(record.height));
    }
  }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// Which files the scan opens, and how many bytes it reads from them.
std::vector<std::string> g_opened;
std::size_t g_bytesRead = 0;
Platform g_real;

ssize_t CountingRead(void* cookie, char* buffer, std::size_t size) {
  const std::size_t count = std::fread(buffer, 1, size, static_cast<std::FILE*>(cookie));
  g_bytesRead += count;
  return static_cast<ssize_t>(count);
}

int CloseReal(void* cookie) { return std::fclose(static_cast<std::FILE*>(cookie)); }

int SeekReal(void* cookie, off64_t* offset, int whence) {
  std::FILE* file = static_cast<std::FILE*>(cookie);
  if (fseeko64(file, *offset, whence) != 0) return -1;
  *offset = ftello64(file);
  return 0;
}

Result CountingOpen(const char* path, const char* mode, std::FILE** file) {
  g_opened.push_back(path);
  std::FILE* real = nullptr;
  const Result opened = g_real.openFile(path, mode, &real);
  *file = nullptr;
  if (!opened.Ok()) return opened;
  cookie_io_functions_t functions{};
  functions.read = &CountingRead;
  functions.close = &CloseReal;
  functions.seek = &SeekReal;
  std::FILE* counted = fopencookie(real, mode, functions);
  // Unbuffered, so every byte counted is one the reader asked for.
  if (counted == nullptr) return Result::Failure("opening the counted file", "fopencookie refused");
  std::setvbuf(counted, nullptr, _IONBF, 0);
  *file = counted;
  return Result();
}

class ResumeScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_real = m_platform.Saved();
    g_platform.openFile = &CountingOpen;
    g_opened.clear();
    fs::create_directories("Vantorel/MP_Sim");
  }
  TempFolder m_folder;
  ScopedPlatform m_platform;
};

TEST_F(ResumeScanTest, ADamagedRunFileMakesTheNewestFolderUnfinishedWithItsReason) {
  const std::string good = RunFileText(Unfinished());
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {Replaced(good, "cells=3", "cells=1000000"), "run.txt says 1000000 cells per side"},
      {Replaced(good, "levels=2", "levels=40"), "run.txt says levels 40, not a whole number from 1 to 16"},
      {Replaced(good, "cell_size=300", "cell_size=nan"), "run.txt says cell_size nan, not a finite number"},
      {Replaced(good, "cell_size=300", "cell_size=0"), "run.txt says cell_size 0, not a positive number"},
      {Replaced(good, "cell_size=300", "cell_size=-300"), "run.txt says cell_size -300, not a positive number"},
      {good.substr(0, good.find("state=") + 4), "run.txt is cut short (no state)"},
      {"", "run.txt is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    WriteRunFile("Vantorel/MP_Sim/map3", c.text);
    const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
    EXPECT_EQ(choice.kind, ResumeKind::kFolder);
    EXPECT_EQ(choice.number, 3);
    EXPECT_EQ(choice.refusal, c.reason);
  }
  // The same folder with a whole run.txt is offered without a reason.
  WriteRunFile("Vantorel/MP_Sim/map3", good);
  const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_TRUE(choice.refusal.empty()) << choice.refusal;
  EXPECT_EQ(choice.record.cells, 3);
}

TEST_F(ResumeScanTest, AMissingRunFileBesideAnUnfinishedInfoIsShownWithItsReason) {
  fs::create_directories("Vantorel/MP_Sim/map2");
  std::ofstream("Vantorel/MP_Sim/map2/info.txt", std::ios::binary)
      << "600\r\n2\r\n300\r\n0 0|300 0|\r\n0 300|300 300|\r\n";
  std::ofstream("Vantorel/MP_Sim/map2/grid_0_0.tga") << "tile";
  ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_EQ(choice.number, 2);
  EXPECT_EQ(choice.refusal, "run.txt is missing");

  // With every tile there it is an older capture, not an unfinished one.
  for (const char* name : {"grid_0_1.tga", "grid_1_0.tga", "grid_1_1.tga"}) {
    std::ofstream(fs::path("Vantorel/MP_Sim/map2") / name) << "tile";
  }
  choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kNothing);
}

// A game killed after a level was done and the next level's folder made,
// before its run.txt landed: the later levels are resumed into that folder
// when it holds nothing but leftovers, and never into one that holds more.
TEST_F(ResumeScanTest, TheLevelsAfterADoneFolderTakeTheFolderAfterItOnlyWhenItHoldsNothingButLeftovers) {
  RunRecord done = Unfinished();
  done.cells = 1;
  done = Planned(done);
  done.state = RunState::kDone;
  RunRecord last = done;
  last.levels = 1;
  const struct {
    const char* what;
    RunRecord map1;
    std::vector<std::string> map2Files;  // map2 is made, with these files
    ResumeKind kind;
    int reuseNumber;
  } cases[] = {
      {"a run.txt cut short", done, {"run.txt.partial"}, ResumeKind::kNextLevels, 2},
      {"nothing at all", done, {}, ResumeKind::kNextLevels, 2},
      {"a file of someone else's", done, {"notes.txt"}, ResumeKind::kNextLevels, 0},
      {"a tile", done, {"grid_0_0.tga"}, ResumeKind::kNextLevels, 0},
      {"no level after it", last, {"run.txt.partial"}, ResumeKind::kNothing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("Vantorel/MP_Sim");
    WriteDoneFolder("Vantorel/MP_Sim/map1", c.map1);
    fs::create_directories("Vantorel/MP_Sim/map2");
    for (const std::string& name : c.map2Files) std::ofstream(fs::path("Vantorel/MP_Sim/map2") / name) << "x";
    const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.reuseNumber, c.reuseNumber);
    if (c.kind != ResumeKind::kNothing) {
      EXPECT_EQ(choice.number, 1);
    }
  }
  // A folder between them is not skipped over.
  fs::remove_all("Vantorel/MP_Sim");
  WriteDoneFolder("Vantorel/MP_Sim/map1", done);
  fs::create_directories("Vantorel/MP_Sim/map2");
  std::ofstream("Vantorel/MP_Sim/map2/notes.txt") << "x";
  fs::create_directories("Vantorel/MP_Sim/map3");
  const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kNextLevels);
  EXPECT_EQ(choice.reuseNumber, 0);
}

// A run.txt of any size, and any number of map folders: the scan stops at
// the newest folder whose run.txt it cannot take and reads no more than the
// limit of it. The time it takes is printed, not asserted.
TEST_F(ResumeScanTest, TheScanReadsOnlyTheNewestRunFileAndABoundedPartOfIt) {
  for (int k = 1; k <= 200; ++k) WriteRunFile("Vantorel/MP_Sim/map" + std::to_string(k), RunFileText(Unfinished()));
  // The newest: a run.txt of a gigabyte (sparse), as damage could leave it.
  const fs::path huge = "Vantorel/MP_Sim/map201/run.txt";
  WriteRunFile(huge.parent_path(), RunFileText(Unfinished()));
  fs::resize_file(huge, 1ull << 30);
  g_opened.clear();
  g_bytesRead = 0;
  const auto start = std::chrono::steady_clock::now();
  const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("resume scan over 201 map folders with a 1 GiB run.txt: %.3f ms\n", milliseconds);
  EXPECT_EQ(choice.number, 201);
  EXPECT_EQ(choice.refusal, "run.txt is larger than " + std::to_string(kMaxRunFileBytes) + " bytes");
  EXPECT_EQ(g_opened, std::vector<std::string>{".\\Vantorel\\MP_Sim\\map201\\run.txt"});
  EXPECT_LE(g_bytesRead, kMaxRunFileBytes + 1);
}

// The newest unfinished folder of the loaded level is offered whatever its
// number and whatever the folders above it hold: finished ones, another
// level's, a finished one whose tile was damaged after it was done.
TEST_F(ResumeScanTest, TheNewestUnfinishedFolderIsFoundBelowFinishedOnes) {
  RunRecord small = Unfinished();
  small.cells = 1;
  small.levels = 1;
  small.height = 8;
  small.width = 8;
  small = Planned(small);
  RunRecord big = small;
  big.cells = 3;
  big = Planned(big);
  big.requestId = 0x99;
  big.state = RunState::kCancelled;
  WriteDoneFolder("Vantorel/MP_Sim/map1", small);
  WriteRunFile("Vantorel/MP_Sim/map2", RunFileText(big));
  for (const char* name : {"grid_0_0.tga", "grid_0_1.tga", "grid_0_2.tga"}) {
    WriteWholeTile(fs::path("Vantorel/MP_Sim/map2") / name, 8);
  }
  WriteDoneFolder("Vantorel/MP_Sim/map3", small);
  RunRecord other = big;
  other.levelName = "mp_sim";
  WriteRunFile("Vantorel/MP_Sim/map4", RunFileText(other));
  ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_EQ(choice.number, 2) << "map4 is mp_sim's, map3 and map1 are done";
  EXPECT_TRUE(choice.refusal.empty());
  EXPECT_EQ(ScanLevelFolder(".\\Vantorel\\MP_Sim", "mp_sim").number, 4) << "in mp_sim, its own";

  // map3's tile cut to nothing after it was done: map3 is the newest unfinished.
  std::ofstream("Vantorel/MP_Sim/map3/grid_0_0.tga", std::ios::trunc | std::ios::binary);
  choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_EQ(choice.number, 3);
  EXPECT_EQ(choice.damagedTiles, 1);

  // map3 whole again, but done with a tile whose view was not proven: it is
  // offered, to take that tile again.
  WriteWholeTile("Vantorel/MP_Sim/map3/grid_0_0.tga", 8);
  EXPECT_EQ(ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim").number, 2);
  RunRecord unproven = small;
  unproven.state = RunState::kDone;
  unproven.unproven = {{0, 0}};
  WriteRunFile("Vantorel/MP_Sim/map3", RunFileText(unproven));
  choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_EQ(choice.number, 3);
  EXPECT_EQ(choice.damagedTiles, 0);
  EXPECT_EQ(choice.unprovenTiles, 1);
}

// An unfinished folder whose request's later levels were captured after it
// is finished alone.
TEST_F(ResumeScanTest, AnOlderLevelIsFinishedWithoutItsLaterLevelsAgain) {
  RunRecord first = Unfinished();
  first.cells = 1;
  first = Planned(first);
  first.height = 8;
  first.width = 8;
  first.state = RunState::kStopped;
  RunRecord second = first;
  second.level = 1;
  second.state = RunState::kDone;
  WriteRunFile("Vantorel/MP_Sim/map1", RunFileText(first));
  WriteDoneFolder("Vantorel/MP_Sim/map2", second);
  const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
  EXPECT_EQ(choice.kind, ResumeKind::kFolder);
  EXPECT_EQ(choice.number, 1);
  EXPECT_TRUE(choice.laterLevelsKept);
}

// Seventy map folders made in order and done; some of them then made
// again, or written again, later. A new folder takes the first free number,
// so the folder written last is offered whatever its number, and only the
// run files of the kMaxFoldersScanned folders written last are read.
TEST_F(ResumeScanTest, TheFolderWrittenLastIsFoundAmongSeventyWhateverItsNumber) {
  RunRecord done = Unfinished();
  done.cells = 1;
  done.levels = 1;
  done.height = 8;
  done.width = 8;
  done = Planned(done);
  done.state = RunState::kDone;
  RunRecord cancelled = done;
  cancelled.requestId = 0x77;
  cancelled.state = RunState::kCancelled;
  RunRecord firstOfTwo = done;
  firstOfTwo.requestId = 0x88;
  firstOfTwo.levels = 2;
  RunRecord secondOfTwo = firstOfTwo;
  secondOfTwo.level = 1;
  struct Folder {
    int number;
    RunRecord record;
    int written;  // when it was last written, in seconds; map<k> was first made at k
  };
  const struct {
    const char* what;
    std::vector<Folder> changed;  // made again (removed first), or written again
    ResumeKind kind;
    int number;
  } cases[] = {
      {"nothing unfinished", {}, ResumeKind::kNothing, 0},
      {"a request cancelled in map2, made last in the gap", {{2, cancelled, 100}}, ResumeKind::kFolder, 2},
      {"map2 made last, an older cancelled one above it",
       {{69, cancelled, 69}, {2, cancelled, 100}},
       ResumeKind::kFolder,
       2},
      {"a cancelled folder older than the 64 written last is not read", {{3, cancelled, 3}}, ResumeKind::kNothing, 0},
      {"a level done in map2, made last, its next one not captured",
       {{2, firstOfTwo, 100}},
       ResumeKind::kNextLevels,
       2},
      {"a level done in map2, finished alone last, its next one in map70",
       {{70, secondOfTwo, 70}, {2, firstOfTwo, 100}},
       ResumeKind::kNothing,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("Vantorel/MP_Sim");
    const auto folder = [](int number) { return fs::path("Vantorel/MP_Sim") / ("map" + std::to_string(number)); };
    std::vector<Folder> folders;
    for (int k = 1; k <= 70; ++k) folders.push_back({k, done, k});
    for (const Folder& changed : c.changed) folders[changed.number - 1] = changed;
    for (const Folder& made : folders) {
      if (made.record.state == RunState::kDone) {
        WriteDoneFolder(folder(made.number), made.record);
      } else {
        WriteRunFile(folder(made.number), RunFileText(made.record));
      }
    }
    // The times last: writing in a folder sets its time.
    const fs::file_time_type start = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const Folder& made : folders) {
      fs::last_write_time(folder(made.number), start + std::chrono::seconds(made.written));
    }
    g_opened.clear();
    const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.number, c.number);
    EXPECT_TRUE(choice.refusal.empty()) << choice.refusal;
    const auto runFiles = std::count_if(g_opened.begin(), g_opened.end(), [](const std::string& path) {
      return path.size() > 7 && path.compare(path.size() - 7, 7, "run.txt") == 0;
    });
    EXPECT_LE(runFiles, kMaxFoldersScanned);
    for (const std::string& path : g_opened) {
      EXPECT_EQ(path.find("\\map3\\"), std::string::npos) << "map3 is among the six written first";
    }
  }
}

// Without info.txt, run.txt alone says what Resume walks and costs: a grid
// that is not the one its corners and cell size give (cells or first cell
// edited, a cell size the request check would refuse) is not offered, with
// the reason; a folder where a tile goes is named.
TEST_F(ResumeScanTest, ARunFileWhoseGridIsNotItsCornersIsNotOffered) {
  const RunRecord good = Unfinished();
  RunRecord moreCells = good;
  moreCells.cells = 1024;
  RunRecord moved = good;
  moved.firstCell.x += 40.0f;
  RunRecord hugeCells = good;
  hugeCells.cellSize = 1e30f;
  for (const RunRecord& edited : {moreCells, moved, hugeCells}) {
    WriteRunFile("Vantorel/MP_Sim/map1", RunFileText(edited));
    const ResumeChoice choice = ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim");
    EXPECT_EQ(choice.kind, ResumeKind::kFolder);
    EXPECT_NE(choice.refusal.find("is not the one its corners and cell size"), std::string::npos) << choice.refusal;
  }
  WriteRunFile("Vantorel/MP_Sim/map1", RunFileText(good));
  EXPECT_TRUE(ScanLevelFolder(".\\Vantorel\\MP_Sim", "MP_Sim").refusal.empty());

  fs::create_directories("Vantorel/MP_Sim/map1/grid_1_1.tga");
  std::string why;
  EXPECT_FALSE(CheckResumable(".\\Vantorel\\MP_Sim\\map1", good, &why));
  EXPECT_EQ(why, "\".\\Vantorel\\MP_Sim\\map1\\grid_1_1.tga\" is a folder, not a tile: move it away to resume");
}

}  // namespace
