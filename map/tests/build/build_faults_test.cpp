// What a build must survive and say plainly: names in any bytes, a build
// killed before, locks it cannot open, names at the length limit, a full
// disk, mounts inside OUT, the Vantorel folder given for a level folder,
// grids with most tiles missing and signals sent together.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "capture/map_folder.h"
#include "commands/check.h"
#include "platform/file_system.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

using maptest::CountLinesWith;
using maptest::ReadJson;
using maptest::RunTool;
using maptest::ToolRun;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool HasByteAbove127(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// A shell script run as root of a user and mount namespace of its own, so
// it may mount a small disk or bind a folder without touching the machine's.
ToolRun RunInMountNamespace(const fs::path& scratch, const std::string& script) {
  const fs::path file = scratch / "script.sh";
  std::ofstream(file) << "set -u\nTOOL='" << VANTOREL_MAP_BINARY << "'\n" << script;
  const fs::path errFile = scratch / "script-stderr.txt";
  const std::string line = "unshare -rm sh " + file.string() + " 2>" + errFile.string();
  const int raw = std::system(line.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = maptest::ReadText(errFile);
  return run;
}

using BuildFaultsTest = maptest::TwoMapLevelTest;

TEST_F(BuildFaultsTest, NamesThatAreNotUtf8AreCarriedAsBytesAndShownEscaped) {
  // OUT named in Latin-1: libvips takes only UTF-8 names.
  const fs::path out = scratch / "caf\xe9_maps";
  const ToolRun run = RunTool(level.string() + " -o '" + out.string() + "'", scratch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadJson(out / "map.json")["maps"].size(), 2u);
  EXPECT_TRUE(fs::exists(out / "map1.png"));
  EXPECT_TRUE(fs::is_directory(out / "tiles" / "0" / "0"));
  EXPECT_NE(run.err.find("built " + scratch.string() + "/caf\\xE9_maps"), std::string::npos) << run.err;
  EXPECT_FALSE(HasByteAbove127(run.err)) << run.err;
  maptest::ExpectNoLeftovers(scratch);

  // A level folder so named: check and build agree that it is whole, and
  // the manifest names it escaped.
  const fs::path odd = scratch / "MP_\xe9";
  fs::rename(level, odd);
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(odd, lines), 0);
  const fs::path out2 = scratch / "out2";
  const ToolRun build = RunTool("'" + odd.string() + "' -o " + out2.string(), scratch);
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(ReadJson(out2 / "map.json")["level"], "MP_\\xE9");
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildFaultsTest, WhatAKilledBuildLeftIsRemovedByTheNextBuildOfTheSameOutput) {
  const fs::path large = scratch / "large";
  maptest::WriteLinkedCapture(large, 24, 256);
  const fs::path out = scratch / "out";
  maptest::RunningTool tool;
  ASSERT_TRUE(maptest::StartToolUntil({"build", large.string(), "-o", out.string()}, "stitching", tool)) << tool.err;
  ASSERT_EQ(::kill(tool.pid, SIGKILL), 0);
  const int status = maptest::FinishTool(tool);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<fs::path> building;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    if (entry.path().filename().string().rfind(".out.building-", 0) == 0) building.push_back(entry.path());
  }
  ASSERT_EQ(building.size(), 1u);
  ASSERT_TRUE(fs::exists(scratch / ".out.lock"));
  // A folder of another OUT is not this build's to remove.
  fs::create_directory(scratch / ".other.building-abcdef");

  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("took over the lock of process " + std::to_string(tool.pid) + ", which no longer runs"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("removed " + building[0].string() + " ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("), left by a build that was stopped"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(building[0]));
  EXPECT_TRUE(fs::exists(scratch / ".other.building-abcdef"));
  fs::remove(scratch / ".other.building-abcdef");
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildFaultsTest, ALockFileTheUserCannotOpenIsNamedAsOneThatCanBeDeleted) {
  const fs::path out = scratch / "out";
  const fs::path lock = scratch / ".out.lock";
  std::ofstream(lock) << "4242\n";
  fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
  std::string command = std::string(VANTOREL_MAP_BINARY) + " build " + level.string() + " -o " + out.string();
  if (::geteuid() == 0) {
    // Root opens any file: the build runs as a user who may write here but
    // not open root's lock.
    fs::permissions(scratch, fs::perms::all);
    command = "runuser -u nobody -- " + command;
  } else {
    fs::permissions(lock, fs::perms::none);
  }
  const int raw = std::system((command + " 2>" + (scratch / "stderr.txt").string()).c_str());
  const std::string err = maptest::ReadText(scratch / "stderr.txt");
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
  EXPECT_EQ(err, "vantorel-map: cannot open the lock file " + lock.string() +
                     ": Permission denied; another user's build left it: when no build of it runs, it can be "
                     "deleted\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(BuildFaultsTest, NamesAtTheLengthLimitBuildAndAMapFolderTooLongIsSkipped) {
  for (const std::size_t length : {240u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path out = scratch / std::string(length, 'o');
    const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(out / "map.json"));
    maptest::ExpectNoLeftovers(scratch);
    fs::remove_all(out);
  }
  // Two long names that differ only at their end get temporary names of
  // their own.
  EXPECT_NE(SiblingName(std::string(250, 'a') + "1", ".building-", 6),
            SiblingName(std::string(250, 'a') + "2", ".building-", 6));
  EXPECT_LE(SiblingName(std::string(255, 'a'), ".building-", 6).size() + 6, kMaxNameBytes);

  // A map folder whose image name would pass the limit is left out with one
  // line; the rest is built.
  const std::string longName = "map3" + std::string(248, 'x');
  fs::rename(level / "map2", level / longName);
  const fs::path out = scratch / "out";
  const ToolRun run = RunTool(level.string() + " -o " + out.string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), "skipping " + (level / longName).string() +
                                               ": its name is too long to name its image (at most 251 bytes)"),
            1)
      << run.err;
  EXPECT_EQ(ReadJson(out / "map.json")["maps"].size(), 1u);
  maptest::ExpectNoLeftovers(scratch);
}

TEST_F(BuildFaultsTest, MessagesSayWhatToDoOnceAndNameEachThingOnce) {
  // The Vantorel folder given instead of one of its levels.
  const fs::path vantorel = scratch / "Vantorel";
  fs::create_directory(vantorel);
  fs::rename(level, vantorel / "MP_Sim");
  const std::string hint = vantorel.string() +
                           " holds level folders (MP_Sim), not map folders: give one level folder, " +
                           (vantorel / "MP_Sim").string();
  std::vector<std::string> lines;
  EXPECT_EQ(RunCheck(vantorel, lines), 1);
  EXPECT_EQ(CountLinesWith(lines, hint), 1);
  EXPECT_EQ(CountLinesWith(lines, "stray"), 0);
  ToolRun run = RunTool(vantorel.string() + " -o " + (scratch / "out").string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), hint), 1) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), "stray"), 0) << run.err;
  fs::rename(vantorel / "MP_Sim", level);

  // A skipped folder is named once.
  fs::remove(level / "map2" / "grid_1_1.tga");
  fs::create_directory(level / "map2" / "grid_1_1.tga");
  run = RunTool(level.string() + " -o " + (scratch / "out").string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), "skipping " + (level / "map2").string() + ": grid_1_1.tga: is a folder"), 1)
      << run.err;
  fs::remove_all(scratch / "out");

  // A grid with most of its tiles missing: the first few named and a count,
  // in check and in a quiet build alike.
  fs::remove_all(level / "map2");
  maptest::CaptureSetup grid;
  grid.cells = 40;
  grid.side = 8;
  maptest::WriteCapture(level / "map2", grid);
  for (int r = 0; r < grid.cells; ++r) {
    for (int c = 0; c < grid.cells; ++c) {
      if (r + c > 0) fs::remove(level / "map2" / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga"));
    }
  }
  lines.clear();
  EXPECT_EQ(RunCheck(level / "map2", lines), 1);
  EXPECT_EQ(CountLinesWith(lines, "map2: missing grid_"), kTileProblemsNamed);
  EXPECT_EQ(CountLinesWith(lines, "map2: and 1594 more tiles missing (1599 in all)"), 1);
  run = RunTool(level.string() + " -q -o " + (scratch / "out").string(), scratch);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), "map2: missing grid_"), kTileProblemsNamed) << run.err;
  EXPECT_EQ(CountLinesWith(Lines(run.err), "map2: and 1594 more tiles missing (1599 in all)"), 1) << run.err;
  EXPECT_EQ(ReadJson(scratch / "out" / "map.json")["maps"][1]["missingTiles"].size(), 1599u);
}

TEST_F(BuildFaultsTest, SignalsSentTogetherEndTheBuildWithTheTermination) {
  const fs::path large = scratch / "large";
  maptest::WriteLinkedCapture(large, 24, 256);
  const fs::path out = scratch / "out";
  const struct {
    int first, second, status;
    const char* said;
  } cases[] = {{SIGTERM, SIGINT, 143, "stopped by SIGTERM"}, {SIGHUP, SIGINT, 129, "stopped by SIGHUP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    maptest::RunningTool tool;
    ASSERT_TRUE(maptest::StartToolUntil({"build", large.string(), "-o", out.string()}, "stitching", tool)) << tool.err;
    ASSERT_EQ(::kill(tool.pid, c.first), 0);
    ASSERT_EQ(::kill(tool.pid, c.second), 0);
    const int status = maptest::FinishTool(tool);
    ASSERT_TRUE(WIFEXITED(status)) << tool.err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << tool.err;
    EXPECT_EQ(CountLinesWith(Lines(tool.err), c.said), 1) << tool.err;
    EXPECT_FALSE(fs::exists(out));
    maptest::ExpectNoLeftovers(scratch);
  }
}

// Tiles of random noise, which no format shrinks much.
void WriteNoiseCapture(const fs::path& folder, int cells, int side) {
  maptest::CaptureSetup setup;
  setup.cells = cells;
  setup.side = side;
  maptest::WriteCapture(folder, setup);
  std::mt19937 random(3);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) {
      for (std::uint8_t& byte : rgb) byte = static_cast<std::uint8_t>(random());
      maptest::WriteTile(folder / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga"), side, side, rgb,
                         255);
    }
  }
}

TEST_F(BuildFaultsTest, ADiskThatFillsGivesTheDocumentedLineAndLeavesNothing) {
  const fs::path noisy = scratch / "noisy";
  WriteNoiseCapture(noisy / "map1", 4, 512);
  const fs::path disk = scratch / "disk";
  fs::create_directory(disk);
  // 4 MB of disk for a 12 MB stitched image: the build fails part way, and
  // once its temporary folder is gone the disk has room again.
  const ToolRun run =
      RunInMountNamespace(scratch, "mount -t tmpfs -o size=4m none '" + disk.string() +
                                       "' || { echo 'cannot mount a tmpfs' >&2; exit 99; }\n"
                                       "\"$TOOL\" build -q --no-space-check '" +
                                       noisy.string() + "' -o '" + (disk / "out").string() + "'\nstatus=$?\nls -A '" +
                                       disk.string() + "' >&2\nexit $status\n");
  ASSERT_NE(run.status, 99) << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> lines = Lines(run.err);
  EXPECT_EQ(CountLinesWith(lines, "vantorel-map: build failed: the disk is full: no room left to write " +
                                      (disk / "out").string()),
            1)
      << run.err;
  // Nothing else from the tool or libvips, and nothing left on the disk.
  for (const std::string& line : lines) {
    if (line.find("the disk is full") == std::string::npos) {
      EXPECT_TRUE(line.find("this build needs") != std::string::npos) << line;
    }
  }
}

TEST_F(BuildFaultsTest, ForceNeverCrossesIntoAMountNorDeletesAMapFolder) {
  const fs::path out = scratch / "out";
  ASSERT_EQ(RunTool(level.string() + " -o " + out.string(), scratch).status, 0);
  // A map folder of a capture kept inside an earlier build.
  fs::create_directories(scratch / "other");
  maptest::WriteCapture(scratch / "other" / "map9", {});
  fs::rename(scratch / "other" / "map9", out / "kept");
  const std::string kept = Listing(out / "kept");
  ToolRun run = RunTool(level.string() + " -o " + out.string() + " --force", scratch);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "vantorel-map: --force does not replace " + out.string() + ": " + (out / "kept").string() +
                         " is a map folder of a capture\n");
  EXPECT_EQ(Listing(out / "kept"), kept);
  fs::remove_all(out / "kept");

  // Another capture bind-mounted inside OUT: the same device, another mount.
  const fs::path elsewhere = scratch / "elsewhere";
  fs::create_directories(elsewhere / "notes");
  std::ofstream(elsewhere / "notes" / "keep.txt") << "keep";
  run = RunInMountNamespace(scratch, "mkdir '" + (out / "mounted").string() + "'\nmount --bind '" + elsewhere.string() +
                                         "' '" + (out / "mounted").string() +
                                         "' || { echo 'cannot bind a folder' >&2; exit 99; }\n\"$TOOL\" build -q '" +
                                         level.string() + "' -o '" + out.string() + "' --force\n");
  ASSERT_NE(run.status, 99) << run.err;
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "vantorel-map: --force does not replace " + out.string() + ": " + (out / "mounted").string() +
                         " is another file system or mount\n");
  EXPECT_EQ(maptest::ReadText(elsewhere / "notes" / "keep.txt"), "keep");
  maptest::ExpectNoLeftovers(scratch);
}

}  // namespace
}  // namespace vmap
