/*
 * Tests RunCheck, which checks a level folder or a single map folder, appends report lines to a
 * vector and returns 0 when every map folder is complete, 1 when any problem is found and 2 for a
 * folder that does not exist. Each test writes a fresh capture through the maptest helpers, then
 * damages it by removing, cutting short or resizing tiles, leaving extra files, or editing
 * info.txt and run.txt, and looks for the matching report line. HasLine matches substrings, so
 * each expected text may be only part of a longer line. Joined turns the report into the failure
 * message.
 */
#include "commands/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/file_system.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

// True when any line contains part; an empty vector gives false, and an empty part matches the
// first line there is.
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Puts a newline after every line, including the last, so a failed expectation prints the whole
// report as it would be shown.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Check, PassesACompleteLevelFolder) {
  const fs::path level = maptest::FreshFolder("check-complete");
  maptest::CaptureSetup setup;
  setup.withRun = true;
  // The default setup is expected to give 3 cells of 64 units on 32-px tiles, so 3 x 3 = 9 tiles.
  maptest::WriteCapture(level / "map1", setup);
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 0) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: 3 cells per side, cell size 64, tile side 32, 9 of 9 tiles present, 0 missing"))
      << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "1 of 1 map folders complete"));
}

// Map folders named outside ASCII, in a level folder at a short path and at
// one past 300 characters: each found by its own name and read (Windows
// once listed the current folder for the long one, and read a listed name
// back in the ANSI code page).
TEST(Check, FindsMapFoldersNamedInAnyLettersAtAnyPathLength) {
  for (const bool longPath : {false, true}) {
    fs::path level = maptest::FreshFolder(longPath ? "check-names-long" : "check-names");
    // Each pass appends one folder name of 60 letters, 'a' repeated, then 'b', and so on, until
    // the path text is longer than 300 characters; the short pass skips the loop because longPath
    // is false.
    for (int i = 0; longPath && PathText(level).size() <= 300; ++i)
      level /= std::string(60, static_cast<char>('a' + i));
    maptest::CaptureSetup setup;
    maptest::WriteCapture(ChildPath(level, "mapé"), setup);
    maptest::WriteCapture(ChildPath(level, "map地図"), setup);
    std::vector<std::string> lines;
    // Both folders must be found and read, so the exit code is 0 and neither name is mangled in
    // its line.
    EXPECT_EQ(RunCheck(level, lines), 0) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "mapé: 3 cells per side")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "map地図: 3 cells per side")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "2 of 2 map folders complete")) << Joined(lines);
  }
}

TEST(Check, NamesEachBrokenTileOnItsOwnLine) {
  const fs::path level = maptest::FreshFolder("check-broken");
  maptest::CaptureSetup setup;
  maptest::WriteCapture(level / "map1", setup);
  maptest::WriteCapture(level / "map2", setup);
  const fs::path map = level / "map1";
  // The cut tile, the 32x31 tile and this missing one leave 6 of the 9 tiles present; only this
  // removed file counts as missing, hence "1 missing".
  fs::remove(map / "grid_1_2.tga");
  fs::resize_file(map / "grid_0_1.tga", fs::file_size(map / "grid_0_1.tga") - 100);
  maptest::WriteTile(map / "grid_2_0.tga", 32, 31, std::vector<std::uint8_t>(32 * 31 * 3), 255);
  // A name ending in .partial is reported as a leftover, while other unknown names are stray
  // files.
  std::ofstream(map / "grid_2_2.tga.partial") << "half";
  std::ofstream(map / "notes.txt") << "mine";
  std::ofstream(level / "readme.txt") << "stray";

  std::vector<std::string> lines;
  // map2 is complete, but a broken map1 alone makes the exit code 1.
  EXPECT_EQ(RunCheck(level, lines), 1);
  const std::string all = Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: missing grid_1_2.tga")) << all;
  EXPECT_TRUE(HasLine(lines, "map1: unreadable: grid_0_1.tga pixel data cut short")) << all;
  EXPECT_TRUE(HasLine(lines, "map1: wrong size: grid_2_0.tga is 32x31, not 32 square")) << all;
  EXPECT_TRUE(HasLine(lines, "map1: leftover grid_2_2.tga.partial")) << all;
  EXPECT_TRUE(HasLine(lines, "map1: stray file notes.txt")) << all;
  EXPECT_TRUE(HasLine(lines, "stray file readme.txt")) << all;
  EXPECT_TRUE(HasLine(lines, "map1: 3 cells per side, cell size 64, tile side 32, 6 of 9 tiles present, 1 missing"))
      << all;
  EXPECT_TRUE(HasLine(lines, "map2:") && HasLine(lines, ": complete")) << all;
  EXPECT_TRUE(HasLine(lines, "1 of 2 map folders complete")) << all;

  // One map folder on its own gives the same verdict.
  lines.clear();
  // Checked on their own, the complete map2 gives 0 and the broken map1 gives 1, as in the level
  // report.
  EXPECT_EQ(RunCheck(level / "map2", lines), 0) << Joined(lines);
  lines.clear();
  EXPECT_EQ(RunCheck(map, lines), 1);
}

TEST(Check, ReportsUnfinishedInfoAndRun) {
  const fs::path map = maptest::FreshFolder("check-unfinished") / "map1";
  maptest::CaptureSetup setup;
  setup.withRun = true;
  maptest::WriteCapture(map, setup);
  std::string info = maptest::InfoTextFor(setup);
  // Dropping the last 10 bytes leaves info.txt ending partway through its text, reported as row 2
  // unfinished.
  std::ofstream(map / "info.txt", std::ios::binary) << info.substr(0, info.size() - 10);
  std::string run = maptest::RunTextFor(setup);
  // "state=done" is exactly 10 characters, so the replacement swaps the whole entry for
  // "state=running".
  run.replace(run.find("state=done"), 10, "state=running");
  std::ofstream(map / "run.txt", std::ios::binary) << run;
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(map, lines), 1);
  EXPECT_TRUE(HasLine(lines, "map1: info.txt unfinished: row 2")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: run not finished: state running")) << Joined(lines);
}

// Tiles the capture wrote without proving their view: named, the folder
// whole but not counted complete, and the exit code says so.
TEST(Check, NamesTheTilesTheCaptureCouldNotProve) {
  const fs::path level = maptest::FreshFolder("check-unproven");
  maptest::CaptureSetup setup;
  setup.withRun = true;
  maptest::WriteCapture(level / "map1", setup);
  maptest::WriteCapture(level / "map2", setup);
  // The names are written without .tga, and the report names them with it.
  std::ofstream(level / "map1" / "run.txt", std::ios::binary | std::ios::app) << "unproven=grid_2_1,grid_0_0\r\n";
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(level, lines), 1) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "9 of 9 tiles present, 0 missing, run done")) << Joined(lines);
  // Every tile is present and the run is done, yet two unproven tiles keep map1 out of the
  // complete count and make the exit code 1.
  EXPECT_TRUE(HasLine(lines, "2 not proven: complete, not all proven")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: not proven: grid_2_1.tga")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: not proven: grid_0_0.tga")) << Joined(lines);
  EXPECT_FALSE(HasLine(lines, "map2: not proven")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "1 of 2 map folders complete")) << Joined(lines);
  // More than are named: counted.
  std::string names;
  // Names all 9 tiles, row i / 3 and column i % 3, from grid_0_0 to grid_2_2.
  for (int i = 0; i < 9; ++i)
    names += (i > 0 ? "," : "") + std::string("grid_") + std::to_string(i / 3) + "_" + std::to_string(i % 3);
  std::ofstream(level / "map2" / "run.txt", std::ios::binary | std::ios::app) << "unproven=" << names << "\r\n";
  lines.clear();
  EXPECT_EQ(RunCheck(level / "map2", lines), 1) << Joined(lines);
  // With 9 names, 5 get a line of their own and the other 9 - 5 = 4 are only counted.
  EXPECT_TRUE(HasLine(lines, "map2: and 4 more tiles not proven (9 in all)")) << Joined(lines);
}

TEST(Check, ReportsGarbageFilesAndAMissingFolder) {
  const fs::path map = maptest::FreshFolder("check-garbage") / "map1";
  maptest::CaptureSetup setup;
  maptest::WriteCapture(map, setup);
  // The second line must be the cell count, and "three" is not a number.
  std::ofstream(map / "info.txt", std::ios::binary) << "600\r\nthree\r\n300\r\n";
  // run.txt gets bytes that are not text, so it is reported as unreadable rather than parsed.
  std::ofstream(map / "run.txt", std::ios::binary) << "\x7f"
                                                      "ELF";
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(map, lines), 1);
  EXPECT_TRUE(HasLine(lines, "map1: info.txt line 2: cell count \"three\"")) << Joined(lines);
  EXPECT_TRUE(HasLine(lines, "map1: run.txt unreadable")) << Joined(lines);
  lines.clear();
  EXPECT_EQ(RunCheck(map / "nowhere", lines), 2);
}

TEST(Check, ReportsInfoThatDisagreesWithRun) {
  const fs::path map = maptest::FreshFolder("check-disagree") / "map1";
  maptest::CaptureSetup setup;
  setup.withRun = true;
  maptest::WriteCapture(map, setup);
  maptest::CaptureSetup shifted = setup;
  // run.txt keeps the first x of -100, while info.txt moves by one unit to -99.
  shifted.firstX += 1.0f;
  std::ofstream(map / "info.txt", std::ios::binary) << maptest::InfoTextFor(shifted);
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(map, lines), 1);
  EXPECT_TRUE(HasLine(lines, "map1: run.txt puts row 0 column 0 at -100 40, info.txt at -99 40")) << Joined(lines);
  // A disagreement between the files must not also be reported as a stray file.
  EXPECT_FALSE(HasLine(lines, "stray")) << Joined(lines);
}

}  // namespace
}  // namespace vmap
