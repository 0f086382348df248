// What the tool refuses and how it stops: outputs that overlap the capture,
// a second build to the same OUT, signals, files that do not add up, and
// odd things in a capture folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "commands/check.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

using maptest::CountLinesWith;
using maptest::ReadJson;
using maptest::RunTool;
using maptest::ToolRun;

// Joins the lines with a newline after each one, including the last, so a failing expectation
// prints the whole check output as it would appear.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class BuildSafetyTest : public maptest::TwoMapLevelTest {
 protected:
  // The listing is taken before and after the runs to show that refused builds and completed
  // builds leave the capture folder's contents exactly as they were.
  std::string CaptureListing() const { return Listing(level); }
};

TEST_F(BuildSafetyTest, AnOutputOverlappingTheCaptureIsRefusedForcedOrNot) {
  const std::string before = CaptureListing();
  // A link into the capture lets the list below cover paths that reach map1 only through the link.
  // The list also has map1/.., which names the level folder itself, map3, which does not exist
  // yet, and scratch, which contains the capture.
  fs::create_directory_symlink(level / "map1", scratch / "link-to-map1");
  const fs::path outputs[] = {
      level,   level / "map1",           level / "map1" / "sub",           level / "map3",
      scratch, scratch / "link-to-map1", scratch / "link-to-map1" / "out", level / "map1" / ".."};
  for (const fs::path& output : outputs) {
    // Each path is tried plain and with --force, and both must fail with status 2, so --force
    // never lets an overlapping output through.
    for (const char* force : {"", " --force"}) {
      const ToolRun run = RunTool(level.string() + " -o " + output.string() + force, scratch);
      EXPECT_EQ(run.status, 2) << output << force << ": " << run.err;
      EXPECT_NE(run.err.find("overlaps the capture folder"), std::string::npos) << output << ": " << run.err;
    }
  }
  // One map folder as the input: its level folder contains it.
  EXPECT_EQ(RunTool((level / "map1").string() + " -o " + level.string() + " --force", scratch).status, 2);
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
  // The test takes an exclusive, non-blocking flock on the lock file itself. The ASSERT makes sure
  // the test really holds it before the tool starts, so the tool's refusal comes from that lock.
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  // Status 1 and no OUT show that the tool failed at once instead of waiting for the lock, and
  // that it did not start writing.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("another build is writing " + out.string()), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));
  ::close(lock);
  // Closing the descriptor released the flock; the file is also removed so the next run starts
  // without it.
  fs::remove(lockPath);
  // Once it is gone the build goes ahead and leaves no lock behind.
  EXPECT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildSafetyTest, ASignalStopsTheBuildAndLeavesNothing) {
  const fs::path large = scratch / "large";
  // A larger linked capture keeps the build running long enough for the signal to land during
  // stitching.
  maptest::WriteLinkedCapture(large, 24, 256);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path out = scratch / "out";
    // The signal comes once the build has begun writing its images.
    maptest::RunningTool tool;
    // Waits until the tool's output says "stitching", so the signal arrives after images have
    // begun to be written, which is the case that could leave partial output.
    ASSERT_TRUE(maptest::StartToolUntil({"build", large.string(), "-o", out.string()}, "stitching", tool)) << tool.err;
    ASSERT_EQ(::kill(tool.pid, signal), 0);
    const int status = maptest::FinishTool(tool);
    // The tool must catch the signal and exit on its own; being ended by the signal would skip its
    // cleanup.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << tool.err;
    // The exit status follows the shell convention of 128 plus the signal number: SIGINT, which is
    // 2 on Linux, gives 130, and SIGTERM, 15, gives 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << tool.err;
    EXPECT_NE(tool.err.find("stopped by SIG"), std::string::npos) << tool.err;
    EXPECT_FALSE(fs::exists(out));
    maptest::ExpectNoLeftovers(scratch);
  }
}

// run.txt and info.txt that disagree: refused until the user says which to
// believe; a cell size that needs nine digits is no disagreement.
TEST_F(BuildSafetyTest, FilesThatDisagreeAreBuiltOnlyFromTheOneTheUserTrusts) {
  maptest::CaptureSetup setup;
  setup.withRun = true;
  // The copy moves only its first cell x by one cell size. Only map2's info.txt is rewritten from
  // it, so map2's run.txt still holds the original place.
  maptest::CaptureSetup shifted = setup;
  shifted.firstX += setup.cellSize;
  std::ofstream(level / "map2" / "info.txt", std::ios::binary) << maptest::InfoTextFor(shifted);

  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 1);
  // The expected line implies a first x of -100 and a cell size of 64, since shifting by one cell
  // gives -100 + 64 = -36.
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
    // OUT is cleared each round because a build into an existing OUT without --force is refused.
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -o " + out.string() + c.option, scratch);
    EXPECT_EQ(run.status, c.status) << c.option << ": " << run.err;
    const nlohmann::json manifest = ReadJson(out / "map.json");
    ASSERT_EQ(manifest["maps"].size(), static_cast<std::size_t>(c.maps)) << c.option;
    if (c.maps == 2) {
      EXPECT_EQ(manifest["maps"][1]["source"], c.source);
      // The x of map2's first cell follows the trusted file: -100 from run.txt, -36 from info.txt.
      EXPECT_EQ(manifest["maps"][1]["firstCell"]["x"], c.source == std::string("run.txt") ? -100.0 : -36.0);
    } else {
      EXPECT_NE(run.err.find("--trust-run-file or --trust-info"), std::string::npos) << run.err;
    }
  }
}

TEST_F(BuildSafetyTest, NineDigitCellSizesAgreeAndPlaceByRunTxtsExactValues) {
  for (const float cellSize : {1234.567f, 1.171875f}) {
    SCOPED_TRACE(cellSize);
    // The level is rebuilt for each size, so only map1, written with that size, is present.
    fs::remove_all(level);
    maptest::CaptureSetup setup;
    setup.withRun = true;
    setup.cellSize = cellSize;
    // The first cell sits on whole multiples of the cell size, -3 and 7 cells from the origin.
    setup.firstX = -3.0f * cellSize;
    setup.firstZ = 7.0f * cellSize;
    maptest::WriteCapture(level / "map1", setup);
    std::vector<std::string> lines;
    // check must return 0: the two files written for such a size must not be taken as a
    // disagreement.
    EXPECT_EQ(RunCheck(level, lines), 0) << Joined(lines);
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json map = ReadJson(out / "map.json")["maps"][0];
    EXPECT_EQ(map["source"], "run.txt");
    // The value is compared exactly after widening the float to double, so the manifest must carry
    // the value placed from run.txt, not a rounded one.
    EXPECT_EQ(map["cellSize"].get<double>(), static_cast<double>(cellSize));
    maptest::ExpectImageMatchesGround(out, map);
  }
}

TEST_F(BuildSafetyTest, OddThingsInACaptureAreOneLineEachAndNeverACrash) {
  const fs::path map = level / "map1";
  fs::remove(map / "grid_1_1.tga");
  // Three tiles are each replaced by something that is not a regular file: a FIFO, a link to a
  // missing file, and a folder.
  ASSERT_EQ(::mkfifo((map / "grid_1_1.tga").c_str(), 0600), 0);
  fs::remove(map / "grid_0_2.tga");
  fs::create_symlink(map / "nowhere.tga", map / "grid_0_2.tga");
  fs::remove(map / "grid_2_0.tga");
  fs::create_directory(map / "grid_2_0.tga");
  // The relative link named loop points at itself, so following it never ends. The folder made
  // next has a 0xFF byte in its name, which is not valid UTF-8.
  fs::create_directory_symlink("loop", level / "loop");
  fs::create_directory(level / "map\xff");

  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 1);
  const std::string all = Joined(lines);
  // Counting the bare tile name as well as the full message proves that each problem is reported
  // on exactly one line, not repeated.
  EXPECT_EQ(CountLinesWith(lines, "grid_1_1.tga"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_1_1.tga is a FIFO, not a file"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "grid_0_2.tga"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_0_2.tga is a link to nothing"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, "map1: unreadable: grid_2_0.tga is a folder"), 1) << all;
  EXPECT_EQ(CountLinesWith(lines, (level / "loop").string() + ": cannot be examined"), 1) << all;
  // The bad byte must appear escaped as \xFF, not written raw.
  EXPECT_EQ(CountLinesWith(lines, (level / "map").string() + "\\xFF: skipped, its name is not UTF-8"), 1) << all;

  // The build leaves the broken folder out with one line and builds map2.
  const fs::path out = scratch / "out";
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  // The build exits 1 with map1 skipped and map2 still built, so one odd folder does not stop the
  // rest.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("skipping " + map.string()), std::string::npos) << run.err;
  EXPECT_EQ(ReadJson(out / "map.json")["maps"].size(), 1u);
  maptest::ExpectNoLeftovers(scratch);
}

}  // namespace
}  // namespace vmap
