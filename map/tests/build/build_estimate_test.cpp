// The build's memory and disk estimate, and a build refused before any work
// when the machine has too little of either.
#include "build/build_estimate.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <vips/vips8>

#include "build/build_maps.h"
#include "capture/map_folder.h"
#include "capture_files/capture_files.h"
#include "commands/build.h"
#include "support/test_capture.h"

namespace vmap {
namespace {
namespace fs = std::filesystem;

constexpr long long kMiB = 1LL << 20;

TEST(BuildEstimateTest, FiguresOfTheFormulaForSmallCaptures) {
  struct Case {
    MapShape map;
    int threads;
    long long memory;
    long long disk;
  };
  const Case cases[] = {
      // base and writers + 2 pipelines * (32 KiB + 256 * 3) + 1024 rows *
      // 256 * 3 for each of at least two threads; PNG 256*256*3 + 256*16 +
      // 4096, one JPEG 85 web tile 8889 + 4096, 1 MiB of page.
      {{1, 256, 3}, 1, 56 * kMiB + 2 * (32768 + 768) + 2 * 786432, 204800 + (8889 + 4096) + kMiB},
      // 4 bands widen everything but the JPEG tiles, which have no alpha.
      {{1, 256, 4}, 2, 56 * kMiB + 2 * (32768 + 1024) + 2 * 1048576, (262144 + 8192) + (8889 + 4096) + kMiB},
      // 2 x 2 tiles of 256: a 512 px image, 4 web tiles then 1 smaller one.
      {{2, 256, 3}, 1, 56 * kMiB + 8 * (32768 + 768) + 2 * 1572864, (786432 + 8192 + 4096) + 5 * (8889 + 4096) + kMiB},
      // The joining cost of 1024 px tiles: 2 * 35,840 bytes a tile; four
      // threads hold twice the strips of two.
      {{8, 1024, 3}, 2, 56 * kMiB + 128 * 35840 + 2 * 1024 * 8192 * 3, 0},
      {{8, 1024, 3}, 4, 56 * kMiB + 128 * 35840 + 4 * 1024 * 8192 * 3, 0},
  };
  BuildOptions options;
  for (const Case& c : cases) {
    const BuildNeeds needs = EstimateBuild({c.map}, options, c.threads);
    EXPECT_EQ(needs.memoryBytes, c.memory) << c.map.cells << " cells of " << c.map.tileSide;
    if (c.disk != 0) {
      EXPECT_EQ(needs.diskBytes, c.disk) << c.map.cells << " cells of " << c.map.tileSide;
    }
  }
}

TEST(BuildEstimateTest, GrowsWithCellsAndSideAndCountsTheLargestMapsMemoryButEveryMapsDisk) {
  BuildOptions options;
  options.tiff = true;
  for (const int side : {256, 600, 1024}) {
    BuildNeeds before;
    for (const int cells : {1, 2, 8, 40, 256, 1024}) {
      const BuildNeeds needs = EstimateBuild({{cells, side, 3}}, options, 2);
      EXPECT_GT(needs.memoryBytes, before.memoryBytes) << cells << " cells of " << side;
      EXPECT_GT(needs.diskBytes, before.diskBytes) << cells << " cells of " << side;
      EXPECT_GT(EstimateBuild({{cells, side + 8, 3}}, options, 2).memoryBytes, needs.memoryBytes);
      before = needs;
    }
  }
  const MapShape small{4, 256, 3}, large{16, 1024, 3};
  const BuildNeeds one = EstimateBuild({large}, options, 2);
  const BuildNeeds both = EstimateBuild({small, large}, options, 2);
  EXPECT_EQ(both.memoryBytes, one.memoryBytes);
  EXPECT_GT(both.diskBytes, one.diskBytes);
}

TEST(BuildEstimateTest, AWideMapHasNoStitchedImageUnlessAsked) {
  const MapShape wide{40, 600, 3};  // 24,000 px: no PNG by default
  BuildOptions plain, tiff, bigPng;
  tiff.tiff = true;
  bigPng.bigPng = true;
  const long long tilesOnly = EstimateBuild({wide}, plain, 1).diskBytes;
  const long long image = 24000LL * 24000 * 3;
  EXPECT_LT(tilesOnly, image * 3 / 2);
  EXPECT_GT(EstimateBuild({wide}, tiff, 1).diskBytes, tilesOnly + image);
  EXPECT_EQ(EstimateBuild({wide}, bigPng, 1).diskBytes, EstimateBuild({wide}, tiff, 1).diskBytes);
}

// The stitched PNG's share of its raw pixels, from a few tiles: a capture
// of flat tiles takes almost nothing, noisy ground most; tiles that cannot
// be read leave the raw bound. The share scales the PNG's part only, and a
// TIFF (not sampled) keeps its raw bound.
TEST(BuildEstimateTest, ThePngTakesTheShareItsTilesDeflateTo) {
  const fs::path scratch = maptest::FreshFolder("deflate-share");
  maptest::CaptureSetup flat;
  flat.flatTiles = true;
  flat.side = 256;
  maptest::WriteCapture(scratch / "flat", flat);
  maptest::CaptureSetup ground = flat;
  ground.flatTiles = false;
  maptest::WriteCapture(scratch / "ground", ground);
  const auto tiles = [&](const char* map) {
    std::vector<fs::path> paths;
    for (int i = 0; i < 9; ++i) paths.push_back(scratch / map / TileFileName(i / 3, i % 3));
    return paths;
  };
  const double flatShare = SampledDeflateShare(tiles("flat"), 3);
  const double groundShare = SampledDeflateShare(tiles("ground"), 3);
  std::printf("figures: deflate share of flat tiles %.4f, of the ground %.3f\n", flatShare, groundShare);
  EXPECT_LT(flatShare, 0.05);
  EXPECT_GT(groundShare, 0.3);
  EXPECT_LT(groundShare, 1.0);
  EXPECT_EQ(SampledDeflateShare({}, 3), 1.0);
  EXPECT_EQ(SampledDeflateShare({scratch / "nowhere.tga"}, 3), 1.0);

  MapShape shape{3, 256, 3};
  const long long raw = EstimateBuild({shape}, BuildOptions{}, 1).diskBytes;
  shape.deflateShare = 0.1;
  const long long image = 768LL * 768 * 3;
  EXPECT_NEAR(static_cast<double>(raw - EstimateBuild({shape}, BuildOptions{}, 1).diskBytes), image * 0.875,
              image * 0.01);
  const MapShape wide{40, 600, 3, 0.1};
  BuildOptions tiff;
  tiff.tiff = true;
  EXPECT_GT(EstimateBuild({wide}, tiff, 1).diskBytes, 24000LL * 24000 * 3);
  fs::remove_all(scratch);
}

TEST(BuildEstimateTest, SizesAreWrittenInDecimalUnits) {
  const std::pair<long long, const char*> cases[] = {
      {999, "1 KB"},          {1000, "1 KB"},           {1500000, "2 MB"},          {999999999, "1000 MB"},
      {1000000000, "1.0 GB"}, {3240000000LL, "3.2 GB"}, {41000000000LL, "41.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// The machine as the build sees it, set by each case.
FreeRoom g_fakeRoom;
bool g_fakeReadable = true;
fs::path g_askedFolder;

bool ReadFakeRoom(const fs::path& folder, FreeRoom& room, std::string& error) {
  g_askedFolder = folder;
  if (!g_fakeReadable) {
    error = "cannot read MemAvailable from /proc/meminfo";
    return false;
  }
  room = g_fakeRoom;
  return true;
}

class RefusedBuildTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch = maptest::FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    maptest::CaptureSetup setup;
    setup.withRun = true;
    maptest::WriteCapture(scratch / "MP_Sim" / "map1", setup);
    g_readFreeRoom = ReadFakeRoom;
    g_fakeReadable = true;
  }
  void TearDown() override { g_readFreeRoom = ReadMachineFreeRoom; }
  fs::path scratch;
};

TEST_F(RefusedBuildTest, TooLittleMemoryOrDiskIsOneLineWithBothNumbersAndNothingWritten) {
  BuildOptions options;
  options.input = scratch / "MP_Sim";
  options.output = scratch / "out";
  options.quiet = true;
  // What the build estimates: its PNG's share sampled from the tiles.
  const BuildNeeds needs =
      EstimateBuild(MapShapes({ScanMapFolder(options.input / "map1")}, false), options, vips_concurrency_get());
  struct Case {
    const char* name;
    FreeRoom room;
    bool readable;
    bool noSpaceCheck;
    int status;
  };
  const Case cases[] = {
      {"memory short by a byte", {needs.memoryBytes - 1, needs.diskBytes}, true, false, 1},
      {"disk short by a byte", {needs.memoryBytes, needs.diskBytes - 1}, true, false, 1},
      {"both short", {0, 0}, true, false, 1},
      {"free room unreadable", {needs.memoryBytes, needs.diskBytes}, false, false, 1},
      {"exactly enough", {needs.memoryBytes, needs.diskBytes}, true, false, 0},
      {"both short, --no-space-check", {0, 0}, true, true, 0},
      {"free room unreadable, --no-space-check", {0, 0}, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code code;
    fs::remove_all(options.output, code);
    g_fakeRoom = c.room;
    g_fakeReadable = c.readable;
    options.noSpaceCheck = c.noSpaceCheck;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = RunBuild(options);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << err;
    EXPECT_EQ(fs::weakly_canonical(g_askedFolder), fs::weakly_canonical(scratch));
    maptest::ExpectNoLeftovers(scratch);
    const std::string said = c.readable ? RefusalLine(needs, c.room) : "cannot read MemAvailable from /proc/meminfo";
    if (c.status == 0) {
      EXPECT_TRUE(fs::exists(options.output / "map.json"));
      // Built anyway, and said so when the estimate would have refused.
      EXPECT_EQ(err, said.empty() ? "" : "vantorel-map: " + said + "; building anyway (--no-space-check)\n");
      continue;
    }
    EXPECT_FALSE(fs::exists(options.output));
    EXPECT_EQ(err, "vantorel-map: " + said + (c.readable ? " (--no-space-check builds anyway)" : "") + "\n");
    if (c.readable) {
      EXPECT_NE(err.find("needs about " + SizeText(needs.memoryBytes) + " of memory and " + SizeText(needs.diskBytes) +
                         " of disk; " + SizeText(c.room.memoryBytes)),
                std::string::npos)
          << err;
    }
  }
}

TEST(FreeRoomTest, TheMachineReportsSomeMemoryAndTheDiskOfAFolder) {
  FreeRoom room;
  std::string error;
  ASSERT_TRUE(ReadMachineFreeRoom(fs::temp_directory_path(), room, error)) << error;
  EXPECT_GT(room.memoryBytes, 0);
  EXPECT_GT(room.diskBytes, 0);
  EXPECT_FALSE(ReadMachineFreeRoom("/no/such/folder/here", room, error));
  EXPECT_NE(error.find("/no/such/folder/here"), std::string::npos) << error;
}

}  // namespace
}  // namespace vmap
