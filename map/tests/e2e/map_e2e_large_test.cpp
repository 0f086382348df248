// A capture as large as a user's: 40 x 40 cells of 150 units on 600-px
// tiles, a stitched image of 24,000 px a side, too wide for a PNG, so built
// with --tiff. The tiles are the simulated ground as the checker renders it,
// written as the library writes them; the built image must show the ground
// at every cell centre and at random points, found through the manifest.
// Prints the disk it used and the time each step took.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "../../../tests/e2e/library_tile.h"
#include "capture_files/capture_files.h"
#include "support/test_capture.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kPointSeed = 20261213;
constexpr int kRandomPoints = 200;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct FolderSize {
  std::uintmax_t bytes = 0;
  std::size_t files = 0;
};

FolderSize SizeOf(const fs::path& folder, const std::string& extension = "") {
  FolderSize size;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || (!extension.empty() && entry.path().extension() != extension)) continue;
    size.bytes += entry.file_size();
    ++size.files;
  }
  return size;
}

std::string Megabytes(std::uintmax_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Every tile of the setup, rendered and written on all cores: each thread
// takes the next tile not yet taken. The first failure stops the others.
bool WriteGroundTiles(const fs::path& folder, const maptest::CaptureSetup& setup, std::string& error) {
  const int tiles = setup.cells * setup.cells;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::string> errors(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < errors.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int tile = next++; tile < tiles && !failed.load(); tile = next++) {
        const int row = tile / setup.cells, column = tile % setup.cells;
        const float x = static_cast<float>(column) * setup.cellSize + setup.firstX;
        const float z = static_cast<float>(row) * setup.cellSize + setup.firstZ;
        const checker::Image image = checker::RenderTile(x, z, setup.cellSize, setup.side, false);
        if (!checker::WriteLibraryTile((folder / TileFileName(row, column)).string(), image, errors[t])) {
          failed = true;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& message : errors) {
    if (!message.empty()) error = message;
  }
  return !failed;
}

// Removes the capture and the maps when the test passed (they are gigabytes)
// and says where they are kept when it failed, whichever way it ends.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path path) : m_path(std::move(path)) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~WorkFolder() {
    if (::testing::Test::HasFailure()) {
      std::printf("map-e2e: kept the capture and the maps in %s\n", m_path.c_str());
      return;
    }
    const Clock::time_point removing = Clock::now();
    std::error_code error;
    fs::remove_all(m_path, error);
    std::printf("map-e2e: removed the capture and the maps in %.1f s\n", SecondsSince(removing));
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

TEST(LargeCapture, FortyByFortyTilesMatchTheGroundInTheTiff) {
  const char* workVariable = std::getenv("VANTOREL_MAP_LARGE_WORK");
  ASSERT_TRUE(workVariable != nullptr && *workVariable != '\0') << "VANTOREL_MAP_LARGE_WORK must be set";
  const WorkFolder kept(workVariable);
  const fs::path& work = kept.Path();
  const fs::path capture = work / "capture" / "MP_Sim";
  const fs::path folder = capture / "map1";
  const fs::path out = work / "maps";
  fs::create_directories(folder);
  std::printf("map-e2e: capture and maps in %s\n", work.c_str());

  maptest::CaptureSetup setup;
  setup.cells = 40;
  setup.side = 600;
  setup.cellSize = 150.0f;
  // Off the ground's blocks, so that no cell edge falls on a block's.
  setup.firstX = -2930.0f;
  setup.firstZ = -2970.0f;
  setup.withRun = true;
  setup.request = "4040404040404040";

  const Clock::time_point started = Clock::now();
  std::ofstream(folder / kInfoFileName, std::ios::binary) << maptest::InfoTextFor(setup);
  std::ofstream(folder / kRunFileName, std::ios::binary) << maptest::RunTextFor(setup);
  std::string error;
  ASSERT_TRUE(WriteGroundTiles(folder, setup, error)) << error;
  const double writeSeconds = SecondsSince(started);
  const FolderSize captured = SizeOf(capture);
  std::printf("map-e2e: wrote %zu files, %s, in %.1f s on %u threads\n", captured.files,
              Megabytes(captured.bytes).c_str(), writeSeconds, std::max(1u, std::thread::hardware_concurrency()));
  std::fflush(stdout);

  const Clock::time_point checking = Clock::now();
  const maptest::ToolRun check = maptest::RunTool("check " + capture.string(), work);
  EXPECT_EQ(check.status, 0) << check.err;
  const double checkSeconds = SecondsSince(checking);

  const Clock::time_point building = Clock::now();
  const maptest::ToolRun build = maptest::RunTool("--tiff --quiet " + capture.string() + " -o " + out.string(), work);
  ASSERT_EQ(build.status, 0) << build.err;
  const double buildSeconds = SecondsSince(building);
  // The largest child so far, the build (check holds little).
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("map-e2e: vantorel-map check %.1f s, build --tiff %.1f s, peak memory %.0f MB\n", checkSeconds,
              buildSeconds, static_cast<double>(children.ru_maxrss) / 1024.0);
  std::fflush(stdout);

  const nlohmann::json manifest = maptest::ReadJson(out / "map.json");
  ASSERT_EQ(manifest["maps"].size(), 1u);
  const nlohmann::json& map = manifest["maps"][0];
  EXPECT_EQ(map["image"], "map1.tif");
  EXPECT_EQ(map["width"], 24000);
  EXPECT_EQ(map["height"], 24000);
  EXPECT_EQ(map["source"], "run.txt");
  EXPECT_TRUE(map["missingTiles"].empty());
  EXPECT_FALSE(fs::exists(out / "map1.png")) << "a map this wide gets no PNG without --big-png";

  const FolderSize tiff = SizeOf(out, ".tif");
  const FolderSize webTiles = SizeOf(out / manifest["pyramids"][0]["tiles"].get<std::string>());
  const FolderSize built = SizeOf(out);
  std::printf("map-e2e: disk: capture %s, maps %s (TIFF %s, %zu web tiles %s), %s at most\n",
              Megabytes(captured.bytes).c_str(), Megabytes(built.bytes).c_str(), Megabytes(tiff.bytes).c_str(),
              webTiles.files, Megabytes(webTiles.bytes).c_str(), Megabytes(captured.bytes + built.bytes).c_str());

  const Clock::time_point comparing = Clock::now();
  std::printf("map-e2e: comparing every cell centre and %d random points (seed %u) with the ground\n", kRandomPoints,
              kPointSeed);
  maptest::ExpectImageMatchesGround(out, map, kRandomPoints, kPointSeed);
  const double compareSeconds = SecondsSince(comparing);
  std::printf("map-e2e: time: tiles %.1f s, check %.1f s, build %.1f s, comparison %.1f s, %.1f s in all\n",
              writeSeconds, checkSeconds, buildSeconds, compareSeconds, SecondsSince(started));
}

}  // namespace
