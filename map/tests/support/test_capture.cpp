/*
 * Writes synthetic captures for the map tool with the library's own writers: an info.txt grid of
 * cell centres, an optional run.txt and one TGA tile per cell, each filled with a flat colour or
 * with the simulated ground. DecodeGround reads a ground pixel back into a world position.
 * ExpectImageMatchesGround uses it to check a built image against the manifest's worldToPixel
 * transform. The remaining helpers make fresh per-process scratch folders, form the tool's
 * arguments, read its output and look for leftover working files.
 */
#include "support/test_capture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include <vips/vips8>

#include "../../../sim/game/ground_truth.h"
#include "../../../tests/e2e/map_checker.h"
#include "capture_files/capture_files.h"
#include "page/manifest.h"
#include "platform/file_system.h"

namespace maptest {
namespace fs = std::filesystem;

// Through the library's own writer, as the game would leave them.
std::string InfoTextFor(const CaptureSetup& setup) {
  InfoFile info;
  info.tileSide = static_cast<std::uint32_t>(setup.side);
  info.cells = setup.cells;
  info.cellSize = setup.cellSize;
  // Row r runs along z and column c along x, with centres one cellSize apart from the first. For 3
  // cells of 64 units from x -70.5, the centres are -70.5, -6.5 and 57.5.
  for (int r = 0; r < setup.cells; ++r) {
    std::vector<InfoCentre>& row = info.rows.emplace_back();
    for (int c = 0; c < setup.cells; ++c) {
      row.push_back({static_cast<float>(c) * setup.cellSize + setup.firstX,
                     static_cast<float>(r) * setup.cellSize + setup.firstZ});
    }
  }
  return InfoText(info);
}

std::string RunTextFor(const CaptureSetup& setup) {
  RunRecord run;
  // The request text is read as hexadecimal, and std::stoull throws if it does not start with a
  // hex number.
  run.requestId = std::stoull(setup.request, nullptr, 16);
  run.level = setup.level;
  run.levels = setup.levels;
  const float half = setup.cellSize / 2.0f;
  const float extent = static_cast<float>(setup.cells) * setup.cellSize;
  // The corners lie half a cell beyond the outer centres. For 3 cells of 64 from x -70.5,
  // corner1.x is -102.5 and corner2.x is -102.5 + 192 = 89.5.
  run.corner1 = {setup.firstX - half, setup.firstZ - half};
  run.corner2 = {setup.firstX - half + extent, setup.firstZ - half + extent};
  run.cellSize = setup.cellSize;
  run.cells = setup.cells;
  run.firstCell = {setup.firstX, setup.firstZ};
  // The run's width is four thirds of the tile side, so a side of 48 gives 64.
  run.width = static_cast<std::uint32_t>(setup.side * 4 / 3);
  run.height = static_cast<std::uint32_t>(setup.side);
  run.state = RunState::kDone;
  return RunFileText(run);
}

void WriteTile(const fs::path& path, int width, int height, const std::vector<std::uint8_t>& rgb, std::uint8_t alpha) {
  std::ofstream file(path, std::ios::binary);
  std::uint8_t header[18] = {};
  header[2] = 2;
  // Width and height go in low byte first, two bytes each, so only values below 65536 fit.
  header[12] = static_cast<std::uint8_t>(width);
  header[13] = static_cast<std::uint8_t>(width >> 8);
  header[14] = static_cast<std::uint8_t>(height);
  header[15] = static_cast<std::uint8_t>(height >> 8);
  header[16] = 32;
  header[17] = 0x28;  // top-left origin, 8 alpha bits, as the library writes
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  // Each RGB triple is written as blue, green, red and then the given alpha. Bytes after the last
  // whole triple are dropped, and the pixel count is not checked against width times height.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const char pixel[4] = {static_cast<char>(rgb[i + 2]), static_cast<char>(rgb[i + 1]), static_cast<char>(rgb[i]),
                           static_cast<char>(alpha)};
    file.write(pixel, 4);
  }
}

void WriteCapture(const fs::path& folder, const CaptureSetup& setup) {
  fs::create_directories(folder);
  std::ofstream(folder / "info.txt", std::ios::binary) << InfoTextFor(setup);
  if (setup.withRun) std::ofstream(folder / "run.txt", std::ios::binary) << RunTextFor(setup);
  for (int r = 0; r < setup.cells; ++r) {
    for (int c = 0; c < setup.cells; ++c) {
      std::vector<std::uint8_t> rgb;
      // A flat tile carries its own row and column in red and green, so a tile stitched in the
      // wrong place shows as a different colour. The casts wrap row and column numbers above 255.
      if (setup.flatTiles) {
        rgb.resize(static_cast<std::size_t>(setup.side) * setup.side * 3);
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
          rgb[i] = static_cast<std::uint8_t>(r);
          rgb[i + 1] = static_cast<std::uint8_t>(c);
          rgb[i + 2] = 200;
        }
      } else {
        const float x = static_cast<float>(c) * setup.cellSize + setup.firstX;
        const float z = static_cast<float>(r) * setup.cellSize + setup.firstZ;
        rgb = checker::RenderTile(x, z, setup.cellSize, setup.side, false).rgb;
      }
      WriteTile(folder / TileFileName(r, c), setup.side, setup.side, rgb, setup.alpha);
    }
  }
}

void WriteTwoLevels(const fs::path& level, bool withRun) {
  CaptureSetup coarse;
  coarse.cells = 3;
  coarse.side = 48;
  coarse.cellSize = 64.0f;
  coarse.firstX = -70.5f;
  coarse.firstZ = 130.25f;
  coarse.withRun = withRun;
  coarse.levels = 2;
  // The fine level has cells of half the size and twice as many, with its first centre a quarter
  // of a coarse cell lower, so both grids cover the same square. Its edge is -86.5 - 16 = -102.5,
  // the same as the coarse -70.5 - 32, and 6 × 32 = 3 × 64 = 192 units across.
  CaptureSetup fine = coarse;
  fine.cells = 6;
  fine.cellSize = 32.0f;
  fine.firstX = coarse.firstX - 16.0f;
  fine.firstZ = coarse.firstZ - 16.0f;
  fine.level = 1;
  WriteCapture(level / "map1", coarse);
  WriteCapture(level / "map2", fine);
}

// Red and green give the position inside a block on x and z as value / 255 of a block. The blue
// channel must name that block, which is how a pixel from the wrong block is told apart.
bool DecodeGround(const std::uint8_t* rgb, double expectedX, double expectedZ, double& x, double& z) {
  const double block = sim::kGroundBlock;
  // Of the places in the blocks around the expected one, take the nearest;
  // a value of 255 belongs to the block it ends.
  const auto axis = [block](std::uint8_t value, double expected, double& blockStart) {
    const double inside = value / 255.0 * block;
    blockStart = std::floor(expected / block) * block;
    // The block start is moved by one block when the decoded place would be more than half a block
    // from the expected one. For example, with the expected place at 0.9 block and a red value of
    // 25 (0.098 block in), the start of 0 gives 0.098, which is 0.8 block away, so the start moves
    // up to 1 block and the result is 1.098 blocks.
    if (blockStart + inside - expected > block / 2) blockStart -= block;
    if (expected - (blockStart + inside) > block / 2) blockStart += block;
    return blockStart + inside;
  };
  double startX = 0.0, startZ = 0.0;
  x = axis(rgb[0], expectedX, startX);
  z = axis(rgb[1], expectedZ, startZ);
  // The + 0.5 before floor rounds the block start to the nearest whole block index, so a start
  // that lands just below a whole number from floating arithmetic still names the right block.
  const int nameX = sim::WrapBlock(static_cast<float>(std::floor(startX / block + 0.5)));
  const int nameZ = sim::WrapBlock(static_cast<float>(std::floor(startZ / block + 0.5)));
  return rgb[2] == nameX * sim::kBlocksNamed + nameZ;
}

// One step of a colour channel spans 1/255 of a block, so no position can be decoded more finely
// than this.
double GroundColourStep() { return sim::kGroundBlock / 255.0; }

fs::path FreshFolder(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  fs::path folder = (base != nullptr ? fs::path(base) : fs::temp_directory_path()) /
                    ("vantorel-map-test-" + std::to_string(TestProcessId())) / name;
  // A run before may have left paths past 260 characters: the tool's own
  // removal reaches them on Windows, where fs::remove_all does not.
  std::string error;
  // A failed removal throws so that a test never runs over an old run's files. create_directories
  // then makes the folder and any missing parents again.
  if (!vmap::RemoveTree(folder, error)) throw std::runtime_error("cannot empty " + folder.string() + ": " + error);
  fs::create_directories(folder);
  return folder;
}

// Every cell centre (a tile out of place shows at its centre) and random
// points of the area: the pixel the manifest names must show the ground of
// that point.
void ExpectImageMatchesGround(const fs::path& out, const nlohmann::json& map, int randomPoints, unsigned seed) {
  const std::string name = map["name"];
  vips::VImage image = vips::VImage::new_from_file(vmap::PathText(out / map["image"].get<std::string>()).c_str());
  ASSERT_EQ(image.width(), map["width"].get<int>());
  vmap::Affine toPixel;
  ASSERT_TRUE(vmap::ReadTransform(map, "worldToPixel", toPixel));
  // The size of one pixel in world units, for example 64 / 48 ≈ 1.33 for 64-unit cells on 48-pixel
  // tiles. The tolerance is this or one colour step, whichever is larger.
  const double pixel = map["cellSize"].get<double>() / map["tileSide"].get<double>();
  const double tolerance = std::max(pixel, GroundColourStep());
  std::vector<std::pair<double, double>> points;
  const int cells = map["cells"];
  const double cellSize = map["cellSize"], firstX = map["firstCell"]["x"], firstZ = map["firstCell"]["z"];
  for (int r = 0; r < cells; ++r) {
    for (int c = 0; c < cells; ++c) points.emplace_back(firstX + c * cellSize, firstZ + r * cellSize);
  }
  std::mt19937 random(seed);
  const auto& b = map["bounds"];
  // The random points are kept a pixel inside the bounds, so a point is not tested on the image's
  // outer edge. The fixed seed gives the same points on every run.
  std::uniform_real_distribution<double> xs(b["minX"].get<double>() + pixel, b["maxX"].get<double>() - pixel);
  std::uniform_real_distribution<double> zs(b["minZ"].get<double>() + pixel, b["maxZ"].get<double>() - pixel);
  for (int i = 0; i < randomPoints; ++i) points.emplace_back(xs(random), zs(random));
  // A wrong map is wrong nearly everywhere: the first few points say how.
  constexpr int kPointsShown = 20;
  int wrong = 0;
  for (const auto& [x, z] : points) {
    double u = 0, v = 0;
    toPixel.Apply(x, z, u, v);
    std::string problem;
    if (!(u >= 0 && u < image.width() && v >= 0 && v < image.height())) {
      problem = "pixel " + std::to_string(u) + ", " + std::to_string(v) + " is outside the image";
    } else {
      // The pixel coordinates are truncated to whole pixels before the image is read.
      const std::vector<double> value = image.getpoint(static_cast<int>(u), static_cast<int>(v));
      const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1]),
                                   static_cast<std::uint8_t>(value[2])};
      double gotX = 0, gotZ = 0;
      if (!DecodeGround(rgb, x, z, gotX, gotZ)) {
        problem = "wrong block";
      } else if (std::fabs(gotX - x) > tolerance || std::fabs(gotZ - z) > tolerance) {
        problem = "shows the ground of " + std::to_string(gotX) + ", " + std::to_string(gotZ);
      }
    }
    if (problem.empty()) continue;
    if (++wrong <= kPointsShown) ADD_FAILURE() << name << " at " << x << ", " << z << ": " << problem;
  }
  EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << points.size() << " points do not show their ground";
}

std::string ToolArguments(const std::string& arguments) {
  // rfind(text, 0) == 0 tests whether the arguments start with text. Anything not starting with a
  // listed command or --no-open is run as build.
  const bool command = arguments.rfind("build", 0) == 0 || arguments.rfind("check", 0) == 0 ||
                       arguments.rfind("view", 0) == 0 || arguments.rfind("frob", 0) == 0 ||
                       arguments.rfind("--no-open", 0) == 0;
  return (command ? "" : "build ") + arguments;
}

void WriteLinkedCapture(const fs::path& folder, int cells, int side) {
  CaptureSetup setup;
  setup.cells = 1;
  setup.side = side;
  setup.flatTiles = true;
  WriteCapture(folder / "one", setup);
  // cells is changed after the single-tile capture is written, so the info.txt below describes a
  // cells × cells grid. Every tile of that grid is a hard link to the one tile file, named in the
  // grid_r_c.tga form.
  setup.cells = cells;
  fs::create_directories(folder / "map1");
  std::ofstream(folder / "map1" / "info.txt", std::ios::binary) << InfoTextFor(setup);
  for (int r = 0; r < setup.cells; ++r) {
    for (int c = 0; c < setup.cells; ++c) {
      fs::create_hard_link(folder / "one" / "grid_0_0.tga",
                           folder / "map1" / ("grid_" + std::to_string(r) + "_" + std::to_string(c) + ".tga"));
    }
  }
  // Removing the source folder leaves the data reachable through the links.
  fs::remove_all(folder / "one");
}

int CountLinesWith(const std::vector<std::string>& lines, const std::string& part) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
  return count;
}

nlohmann::json ReadJson(const fs::path& path) {
  std::ifstream file(path);
  return nlohmann::json::parse(file);
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void TwoMapLevelTest::SetUp() {
  // Each test gets a scratch folder named after itself. Both maps are written from the same
  // default setup, each with a run file.
  scratch = FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
  level = scratch / "MP_Sim";
  CaptureSetup setup;
  setup.withRun = true;
  WriteCapture(level / "map1", setup);
  WriteCapture(level / "map2", setup);
}

std::string TwoMapLevelTest::Listing(const fs::path& folder) {
  std::string listing;
  // Each path goes on its own line, with the size in bytes added for regular files. The lines
  // follow the iterator's order, which the filesystem decides.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    listing += entry.path().string() + (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : "") + "\n";
  }
  return listing;
}

void ExpectNoLeftovers(const fs::path& folder) {
  // Only the folder's own entries are checked, not the entries inside its subfolders. A name
  // counts as left over if it contains .building- or .replaced-, or if it ends in .lock.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.find(".building-") != std::string::npos || name.find(".replaced-") != std::string::npos ||
                 (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0))
        << "left " << entry.path();
  }
}

}  // namespace maptest
