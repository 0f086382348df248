#pragma once
// Small captures written for the tests: info.txt, run.txt and TGA tiles of
// the simulated ground (or of a flat colour per tile), as the library
// would leave them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace maptest {

struct CaptureSetup {
  int cells = 3;
  int side = 32;
  float cellSize = 64.0f;
  float firstX = -100.0f;  // centre of row 0, column 0
  float firstZ = 40.0f;
  bool withRun = false;
  std::string request = "0123456789abcdef";
  int level = 0;
  int levels = 1;
  bool flatTiles = false;  // one colour per tile: (row, column, 200)
  std::uint8_t alpha = 255;
};

// Writes the map folder (created if needed).
void WriteCapture(const std::filesystem::path& folder, const CaptureSetup& setup);
// A two-level capture of a 192-unit square in `level`/map1 and map2, the
// second level on twice the pixels per unit.
void WriteTwoLevels(const std::filesystem::path& level, bool withRun);
void WriteTile(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb,
               std::uint8_t alpha);
std::string InfoTextFor(const CaptureSetup& setup);
std::string RunTextFor(const CaptureSetup& setup);

// Where a colour of the simulated ground lies, taking the block nearest
// `expected` (the colour repeats every block; blue tells blocks apart).
// Returns false when the blue channel names another block.
bool DecodeGround(const std::uint8_t* rgb, double expectedX, double expectedZ, double& x, double& z);

// One colour step of the ground in world units.
double GroundColourStep();

// Every cell centre and `randomPoints` random points (drawn with `seed`) of
// one map of a built OUT: the pixel map.json names must show the simulated
// ground of that point, within the larger of one pixel and one colour step.
void ExpectImageMatchesGround(const std::filesystem::path& out, const nlohmann::json& map, int randomPoints = 50,
                              unsigned seed = 12);

// A fresh empty folder under the test temporary directory.
std::filesystem::path FreshFolder(const std::string& name);

// The built tool, run as a user would: `arguments` after "build" (unless
// they start with another command), stderr kept.
struct ToolRun {
  int status = -1;
  std::string err;
};
// (test_tool_posix.cpp and test_tool_win.cpp)
ToolRun RunTool(const std::string& arguments, const std::filesystem::path& scratch);

// This test program's process id, which names its temporary folder.
int TestProcessId();

// RunTool's arguments with "build" put first unless they start with a command
// or with --no-open (the bare form, a folder alone).
std::string ToolArguments(const std::string& arguments);

// Linux only (the tests of signals): the built tool started as a child
// (arguments after the program's name), its stderr read until `word` shows
// in it: a build still at work, for a signal to reach.
struct RunningTool {
  int pid = -1;
  int errPipe = -1;
  std::string err;
};
bool StartToolUntil(const std::vector<std::string>& arguments, const std::string& word, RunningTool& tool);
// Reads the rest of its stderr into tool.err and waits for it; the raw
// wait status.
int FinishTool(RunningTool& tool);

// A capture in `folder`/map1 big enough that a build is still writing when
// a signal comes: one rendered tile of `side` px hard-linked to every cell
// of a `cells` x `cells` grid.
void WriteLinkedCapture(const std::filesystem::path& folder, int cells, int side);

nlohmann::json ReadJson(const std::filesystem::path& path);
// How many of `lines` hold `part`.
int CountLinesWith(const std::vector<std::string>& lines, const std::string& part);
std::string ReadText(const std::filesystem::path& path);

// A level folder `level` with two complete 3 x 3 map folders (map1 and
// map2, with run.txt) in a fresh folder named for the test.
class TwoMapLevelTest : public testing::Test {
 protected:
  void SetUp() override;
  // Every file under `folder` with its size, to see nothing changed.
  static std::string Listing(const std::filesystem::path& folder);
  std::filesystem::path scratch, level;
};

// No temporary folder or lock file of a build is left in `folder`.
void ExpectNoLeftovers(const std::filesystem::path& folder);

}  // namespace maptest
