// What the tool refuses and how it stops: outputs that overlap the capture,
// a second build to the same OUT, signals, files that do not add up, and
// odd things in a capture folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "check.h"
#include "test_capture.h"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace vmap {
namespace {
namespace fs = std::filesystem;

using maptest::ReadJson;
using maptest::RunTool;
using maptest::ToolRun;

// Joins lines, each ending in a newline, for failure messages.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Counts lines that contain part, each line at most once.
int CountLinesWith(const std::vector<std::string>& lines, const std::string& part) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

// Each test starts from a fresh folder named after it, holding a level folder with two map
// captures that include run files.
class BuildSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch = maptest::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    level = scratch / "MP_Sim";
    maptest::CaptureSetup setup;
    setup.withRun = true;
    maptest::WriteCapture(level / "map1", setup);
    maptest::WriteCapture(level / "map2", setup);
  }
  // Every file of the capture with its size, to see nothing changed.
  std::string CaptureListing() const {
    std::string listing;
    // Folders appear without a size, so any added, removed or resized entry changes the listing.
    for (const auto& entry : fs::recursive_directory_iterator(level)) {
      listing +=
          entry.path().string() + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "") + "\n";
    }
    return listing;
  }
  fs::path scratch, level;
};

TEST_F(BuildSafetyTest, AnOutputOverlappingTheCaptureIsRefusedForcedOrNot) {
  const std::string before = CaptureListing();
  // A link into map1 from outside the capture, to reach the capture through another path.
  fs::create_directory_symlink(level / "map1", scratch / "link-to-map1");
  // Covers the level itself, folders in or under a map, a map folder not yet present, the parent
  // of the level, paths through the link, and map1/.. which names the level again.
  const fs::path outputs[] = {
      level,   level / "map1",           level / "map1" / "sub",           level / "map3",
      scratch, scratch / "link-to-map1", scratch / "link-to-map1" / "out", level / "map1" / ".."};
  for (const fs::path& output : outputs) {
    for (const char* force : {"", " --force"}) {
      const ToolRun run = RunTool(level.string() + " -o " + output.string() + force, scratch);
      // Status 2 for each, with or without --force.
      EXPECT_EQ(run.status, 2) << output << force << ": " << run.err;
      EXPECT_NE(run.err.find("overlaps the capture folder"), std::string::npos) << output << ": " << run.err;
    }
  }
  // One map folder as the input: its level folder contains it.
  EXPECT_EQ(RunTool((level / "map1").string() + " -o " + level.string() + " --force", scratch).status, 2);
  // The refused runs changed nothing in the capture.
  EXPECT_EQ(CaptureListing(), before);
  // A sibling of the capture is fine.
  EXPECT_EQ(RunTool(level.string() + " -o " + (scratch / "out").string(), scratch).status, 0);
  EXPECT_EQ(CaptureListing(), before);
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildSafetyTest, ASecondBuildToTheSameOutputFailsAtOnce) {
  const fs::path out = scratch / "out";
  // What a running build holds: the lock file beside OUT.
  const fs::path lockPath = scratch / ".out.lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  // A non-blocking exclusive lock held here, as a running build would hold it.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  // Status 1 at once, and OUT is never created.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("another build is writing " + out.string()), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
  ::close(lock);
  fs::remove(lockPath);
  // Once it is gone the build goes ahead and leaves no lock behind.
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  maptest::ExpectNoLeftovers(scratch);
}

// A capture big enough that the build is still writing when the signal
// comes: one rendered tile, hard-linked to every cell of a 24 x 24 grid.
void WriteLargeCapture(const fs::path& folder) {
  maptest::CaptureSetup setup;
  setup.cells = 1;
  setup.side = 256;
  setup.flatTiles = true;
  // Writes a one-cell capture of flat 256-pixel tiles to borrow its tile.
  maptest::WriteCapture(folder / "one", setup);
  setup.cells = 24;
  fs::create_directories(folder / "map1");
  std::ofstream(folder / "map1" / "info.txt", std::ios::binary) << maptest::InfoTextFor(setup);
  for (int r = 0; r < setup.cells; ++r) {
    for (int c = 0; c < setup.cells; ++c) {
      // 576 names share one file's data, so the capture is large to read but small on disk.
      fs::create_hard_link(folder / "one" / "grid_0_0.tga",
                           folder / "map1" / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga"));
    }
  }
  // The hard links keep the tile's data after its first folder goes.
  fs::remove_all(folder / "one");
}

TEST_F(BuildSafetyTest, ASignalStopsTheBuildAndLeavesNothing) {
  const fs::path large = scratch / "large";
  WriteLargeCapture(large);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path out = scratch / "out";
    int pipeEnds[2];
    // A pipe carries the child's stderr, for the progress line and the stop message.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr becomes the write end, and the child closes the read end.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string input = large.string(), output = out.string();
    char* const argv[] = {const_cast<char*>(VANTOREL_MAP_BINARY), const_cast<char*>("build"),
                          const_cast<char*>(input.c_str()),       const_cast<char*>("-o"),
                          const_cast<char*>(output.c_str()),      nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, VANTOREL_MAP_BINARY, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The signal comes once the build has begun writing its images.
    std::string err;
    char buffer[256];
    // Reads until the "stitching" line or EOF.
    while (err.find("stitching") == std::string::npos) {
      const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (count <= 0) break;
      err.append(buffer, static_cast<std::size_t>(count));
    }
    ASSERT_NE(err.find("stitching"), std::string::npos) << err;
    ASSERT_EQ(::kill(child, signal), 0);
    // Drains stderr to EOF so the stop message is captured and the child never blocks on a full
    // pipe.
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The tool must handle the signal and exit normally, not die from it.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
    // For example, SIGHUP 1 gives 129, SIGINT 2 gives 130 and SIGTERM 15 gives 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << err;
    EXPECT_NE(err.find("stopped by SIG"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
    maptest::ExpectNoLeftovers(scratch);
  }
}

// run.txt and info.txt that disagree: refused until the user says which to
// believe; a cell size that needs nine digits is no disagreement.
TEST_F(BuildSafetyTest, FilesThatDisagreeAreBuiltOnlyFromTheOneTheUserTrusts) {
  maptest::CaptureSetup setup;
  setup.withRun = true;
  maptest::CaptureSetup shifted = setup;
  // Moves info.txt's first cell one cell east; the expected line shows -100 against -36, one cell
  // of 64 apart.
  shifted.firstX += setup.cellSize;
  std::ofstream(level / "map2" / "info.txt", std::ios::binary) << maptest::InfoTextFor(shifted);

  std::vector<std::string> lines;
  // The check fails with exactly one line naming the disagreement.
  EXPECT_EQ(RunCheck(level, lines), 1);
  EXPECT_EQ(CountLinesWith(lines, "map2: run.txt puts row 0 column 0 at -100 40, info.txt at -36 40"), 1)
      << Joined(lines);

  const struct {
    const char* option;
    int status;
    int maps;
    const char* source;
  } cases[] = {{"", 1, 1, ""}, {" --trust-run-file", 0, 2, "run.txt"}, {" --trust-info", 0, 2, "info.txt"}};
  for (const auto& c : cases) {
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -o " + out.string() + c.option, scratch);
    EXPECT_EQ(run.status, c.status) << c.option << ": " << run.err;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    ASSERT_EQ(manifest["maps"].size(), static_cast<std::size_t>(c.maps)) << c.option;
    if (c.maps == 2) {
      EXPECT_EQ(manifest["maps"][1]["source"], c.source);
      // The first cell's x comes from the trusted file: -100 from run.txt, -36 from info.txt.
      EXPECT_EQ(manifest["maps"][1]["firstCell"]["x"], c.source == std::string("run.txt") ? -100.0 : -36.0);
    } else {
      EXPECT_NE(run.err.find("--trust-run-file or --trust-info"), std::string::npos) << run.err;
    }
  }
}

TEST_F(BuildSafetyTest, NineDigitCellSizesAgreeAndPlaceByRunTxtsExactValues) {
  for (const float cellSize : {1234.567f, 1.171875f}) {
    SCOPED_TRACE(cellSize);
    fs::remove_all(level);
    maptest::CaptureSetup setup;
    setup.withRun = true;
    setup.cellSize = cellSize;
    // The first cell sits at whole multiples of the size, which are not exact in float.
    setup.firstX = -3.0f * cellSize;
    setup.firstZ = 7.0f * cellSize;
    maptest::WriteCapture(level / "map1", setup);
    std::vector<std::string> lines;
    EXPECT_EQ(RunCheck(level, lines), 0) << Joined(lines);
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json map = ReadJson(out / "map.json")["maps"][0];
    EXPECT_EQ(map["source"], "run.txt");
    // The size is compared exactly, as the float widened to double, with no rounding allowed.
    EXPECT_EQ(map["cellSize"].get<double>(), static_cast<double>(cellSize));
    maptest::ExpectImageMatchesGround(out, map);
  }
}

TEST_F(BuildSafetyTest, OddThingsInACaptureAreOneLineEachAndNeverACrash) {
  const fs::path map = level / "map1";
  fs::remove(map / "grid_1_1.tga");
  // Swaps tiles for a FIFO, a dangling link and a folder, each at a tile's name.
  ASSERT_EQ(::mkfifo((map / "grid_1_1.tga").c_str(), 0600), 0);
  fs::remove(map / "grid_0_2.tga");
  fs::create_symlink(map / "nowhere.tga", map / "grid_0_2.tga");
  fs::remove(map / "grid_2_0.tga");
  fs::create_directory(map / "grid_2_0.tga");
  // The relative target "loop" resolves to the link itself.
  fs::create_directory_symlink("loop", level / "loop");
  // Byte 0xFF makes the folder name invalid UTF-8.
  fs::create_directory(level / "map\xff");

  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 1);
  const std::string all = Joined(lines);
  // Each odd entry is reported on exactly one line.
  EXPECT_EQ(CountLinesWith(lines, "grid_1_1.tga"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_1_1.tga is a FIFO, not a file"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "grid_0_2.tga"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_0_2.tga is a link to nothing"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_2_0.tga is a folder"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, (level / "loop").string() + ": cannot be examined"), 1) << all;
  // The bad byte appears escaped as \xFF.
  EXPECT_EQ(CountLinesWith(lines, (level / "map").string() + "\\xFF: skipped, its name is not UTF-8"), 1) << all;

  // The build leaves the broken folder out with one line and builds map2.
  const fs::path out = scratch / "out";
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  // Status 1 for the skipped map, while map2 is still built into the manifest.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("skipping " + map.string()), std::string::npos) << run.err;
  EXPECT_EQ(ReadJson(out / "map.json")["maps"].size(), 1u);
  maptest::ExpectNoLeftovers(scratch);
}

}  // namespace
}  // namespace vmap
