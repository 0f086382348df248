// The build's memory and disk estimate held against what builds of the
// benchmark's kind take: the tool run as a child, its peak resident size
// (GNU time's %M) and the blocks its output takes. Linux only.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <vips/vips8>

#include "build/build_estimate.h"
#include "build/build_maps.h"
#include "capture/map_folder.h"
#include "support/test_capture.h"

extern char** environ;

namespace vmap {
namespace {
namespace fs = std::filesystem;

constexpr long long kMiB = 1LL << 20;

// A capture of the benchmark's kind (gradients and per-pixel noise, which
// compress like a real capture) at `level`/map1.
void WriteBenchCapture(const fs::path& level, int cells, int side) {
  const std::string command = std::string(VANTOREL_MAP_BENCH_CAPTURE) + " " + (level / "map1").string() + " " +
                              std::to_string(cells) + " " + std::to_string(side);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The tool's `build -q` run as a child with `threads` libvips threads: its
// exit status and peak resident size. The peak is taken by /usr/bin/time, a
// small process of its own: a child spawned from this test would inherit
// the test's own high-water mark (exec keeps the process's largest
// resident size, and a spawned child starts from the parent's memory), so
// its rusage says more than the tool used once earlier tests have grown.
struct MeasuredBuild {
  int status = -1;
  long long peakBytes = 0;
};
MeasuredBuild MeasureBuild(const std::vector<std::string>& arguments, int threads) {
  const fs::path peakFile = fs::temp_directory_path() / ("vantorel-map-peak-" + std::to_string(::getpid()) + ".txt");
  std::vector<std::string> words = {"/usr/bin/time",     "-f",    "%M", "-o", peakFile.string(),
                                    VANTOREL_MAP_BINARY, "build", "-q"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"VIPS_CONCURRENCY=" + std::to_string(threads)};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).rfind("VIPS_CONCURRENCY=", 0) != 0) variables.push_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  MeasuredBuild measured;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return measured;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return measured;
  measured.status = WEXITSTATUS(status);
  // The last line is the kilobytes; a failed command's line comes before it.
  std::ifstream peak(peakFile);
  std::string line;
  long long kilobytes = 0;
  while (std::getline(peak, line)) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) kilobytes = std::stoll(line);
  }
  fs::remove(peakFile);
  measured.peakBytes = kilobytes * 1024;
  EXPECT_GT(measured.peakBytes, 0) << "no peak from /usr/bin/time";
  return measured;
}

// Blocks the files under `folder` take on its disk.
long long DiskUsed(const fs::path& folder) {
  long long bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) == 0) bytes += static_cast<long long>(status.st_blocks) * 512;
  }
  return bytes;
}

// A few large tiles hold wide strips whatever the number of threads: the
// estimate must still be above the peak. Figures printed, not timed.
TEST(MeasuredBuildTest, TheMemoryEstimateIsNeverBelowThePeakOfAFewLargeTiles) {
  const fs::path scratch = maptest::FreshFolder("memory-peak");
  for (const auto& [cells, side] : {std::pair{1, 4096}, std::pair{2, 2048}}) {
    const fs::path level = scratch / "L";
    fs::remove_all(level);
    WriteBenchCapture(level, cells, side);
    for (const int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(cells) + " x " + std::to_string(cells) + " of " + std::to_string(side) + ", " +
                   std::to_string(threads) + " threads");
      fs::remove_all(scratch / "out");
      const MeasuredBuild build = MeasureBuild({level.string(), "-o", (scratch / "out").string()}, threads);
      ASSERT_EQ(build.status, 0);
      const long long estimate = EstimateMapMemory({cells, side, 3}, threads);
      std::printf("figures: %d x %d tiles of %d px, %d threads: peak %s, estimate %s\n", cells, cells, side, threads,
                  SizeText(build.peakBytes).c_str(), SizeText(estimate).c_str());
      EXPECT_GE(estimate, build.peakBytes);
    }
  }
  fs::remove_all(scratch);
}

// The disk estimate bounds what the build writes in every tile format, and
// on the benchmark's kind of capture is at most twice that. The build
// writes only into its temporary folder, which becomes OUT by a rename, so
// what OUT takes is its peak.
TEST(MeasuredBuildTest, TheDiskEstimateIsAboveWhatTheBuildWritesByAtMostTwice) {
  const fs::path scratch = maptest::FreshFolder("disk-estimate");
  const fs::path level = scratch / "L";
  WriteBenchCapture(level, 8, 256);
  const struct {
    TileFormat format;
    int quality;
  } cases[] = {{TileFormat::kJpeg, 85}, {TileFormat::kJpeg, 95}, {TileFormat::kWebp, 85}, {TileFormat::kPng, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(TileFormatName(c.format)) + " " + std::to_string(c.quality));
    BuildOptions options;
    options.tileFormat = c.format;
    options.tileQuality = c.quality;
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    std::vector<std::string> arguments = {level.string(), "-o", out.string(), "--tile-format",
                                          TileFormatName(c.format)};
    if (c.format != TileFormat::kPng) {
      arguments.push_back("--tile-quality");
      arguments.push_back(std::to_string(c.quality));
    }
    ASSERT_EQ(MeasureBuild(arguments, 2).status, 0);
    const long long used = DiskUsed(out);
    const long long estimate = EstimateBuild({{8, 256, 3}}, options, 2).diskBytes;
    std::printf("figures: 8 x 8 tiles of 256 px, %s tiles: %s on disk, estimate %s\n", TileFormatName(c.format),
                SizeText(used).c_str(), SizeText(estimate).c_str());
    EXPECT_GE(estimate, used);
    EXPECT_LE(estimate, 2 * used);
  }
  fs::remove_all(scratch);
}

// The estimate as the build makes it (its stitched PNG from a few tiles
// deflated) against what the default build writes: the benchmark's kind of
// capture, and captures of the simulated game's ground, whose PNG deflates
// to under half its pixels, from 1 to 9 maps' worth of tiles.
TEST(MeasuredBuildTest, TheSampledDiskEstimateIsAboveWhatIsWrittenByAtMostTwice) {
  const fs::path scratch = maptest::FreshFolder("disk-estimate-sampled");
  const struct {
    const char* what;
    int cells;
    int side;
    bool bench;
  } cases[] = {
      {"benchmark, 8 x 8 of 512 px", 8, 512, true},
      {"game ground, 3 x 3 of 600 px", 3, 600, false},
      {"game ground, 6 x 6 of 300 px", 6, 300, false},
      {"game ground, 2 x 2 of 1080 px", 2, 1080, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path level = scratch / "L";
    fs::remove_all(level);
    if (c.bench) {
      WriteBenchCapture(level, c.cells, c.side);
    } else {
      maptest::CaptureSetup setup;
      setup.cells = c.cells;
      setup.side = c.side;
      setup.cellSize = static_cast<float>(c.side) / 2.0f;
      maptest::WriteCapture(level / "map1", setup);
    }
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    ASSERT_EQ(MeasureBuild({level.string(), "-o", out.string()}, 2).status, 0);
    const long long used = DiskUsed(out);
    const std::vector<MapShape> shapes = MapShapes({ScanMapFolder(level / "map1")}, false);
    ASSERT_EQ(shapes.size(), 1u);
    const long long estimate = EstimateBuild(shapes, BuildOptions{}, 2).diskBytes;
    const long long unsampled = EstimateBuild({{c.cells, c.side, 3}}, BuildOptions{}, 2).diskBytes;
    std::printf("figures: %s: %s on disk, estimate %s (%.2fx; %s without the sample, %.2fx), PNG share %.3f\n", c.what,
                SizeText(used).c_str(), SizeText(estimate).c_str(), static_cast<double>(estimate) / used,
                SizeText(unsampled).c_str(), static_cast<double>(unsampled) / used, shapes[0].deflateShare);
    EXPECT_GE(estimate, used);
    EXPECT_LE(estimate, 2 * used);
  }
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace vmap
