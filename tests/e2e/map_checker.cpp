/*
 * Checks a captured map folder against the simulated ground, and provides the TGA and
 * CPU-rendering helpers the tests use. CheckMapFolder reads info.txt through ReadInfo, lists the
 * folder for tile files and run.txt, then reads each expected tile with ReadTga. After optionally
 * removing the tile's brightness offset, it tests every remaining pixel, either against the
 * uniform colour or by decoding the ground position its colour encodes and comparing that with
 * PixelToWorld's position. Decoded edge positions of all tiles are compared afterwards for seams,
 * and Describe renders the accumulated Result as text.
 */
#include "map_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "../../sim/game/ground_truth.h"
#include "capture_files/capture_files.h"
#include "capture_files/capture_rules.h"

namespace checker {
namespace {

namespace fs = std::filesystem;

std::uint8_t ToByte(float value) {
  const float clamped = std::min(1.0f, std::max(0.0f, value));
  // Clamping to [0, 1] first makes out-of-range channels saturate. lround rounds halves away from
  // zero, so 0.5 gives 127.5 and then 128.
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

// World position of a tile pixel's centre.
void PixelToWorld(float cameraX, float cameraZ, float cellSize, int side, int column, int row, double& x, double& z) {
  // One pixel covers cellSize / side world units; side 4 and cellSize 8 give 2. Column 0 then
  // lands at cameraX + 3 and column 3 at cameraX - 3, and row 0 at cameraZ + 3, so screen right is
  // -x and the top row is +z.
  const double pixel = static_cast<double>(cellSize) / side;
  x = cameraX - (column + 0.5 - side / 2.0) * pixel;
  z = cameraZ - (row + 0.5 - side / 2.0) * pixel;
}

// Where a pixel's colour says it lies, taking the block of the expected
// position (the colour repeats every block; blue tells the blocks apart).
struct Decoded {
  double x, z;
  bool blockMatches;
};

Decoded Decode(const std::uint8_t* rgb, double expectedX, double expectedZ) {
  const double block = sim::kGroundBlock;
  // The colour gives the place inside a block; of the candidate blocks, take
  // the one nearest the expected position. A value of 255 belongs to the
  // block it ends, not the next one.
  auto axis = [block](std::uint8_t value, double expected, double& blockStart) {
    // Example with a block of 8: value 250 and expected x 8.2 give inside 7.84 and blockStart 8.
    // Since 15.84 lies more than half a block past 8.2, the start moves back to 0 and the result
    // is 7.84. Value 128 with expected 15.5 stays in block 8 and gives about 12.02.
    const double inside = value / 255.0 * block;
    blockStart = std::floor(expected / block) * block;
    if (blockStart + inside - expected > block / 2) blockStart -= block;
    if (expected - (blockStart + inside) > block / 2) blockStart += block;
    return blockStart + inside;
  };
  Decoded result;
  double startX, startZ;
  result.x = axis(rgb[0], expectedX, startX);
  result.z = axis(rgb[1], expectedZ, startZ);
  // The block index is rounded, not floored, so a blockStart a hair below a whole multiple of
  // block still names that block.
  const int nameX = sim::WrapBlock(static_cast<float>(std::floor(startX / block + 0.5)));
  const int nameZ = sim::WrapBlock(static_cast<float>(std::floor(startZ / block + 0.5)));
  // Blue must equal the wrapped block indices combined as nameX * kBlocksNamed + nameZ. Any other
  // blue means the colour came from another block.
  result.blockMatches = rgb[2] == nameX * sim::kBlocksNamed + nameZ;
  return result;
}

// Whether a tile's pixel lies under the simulated game's HUD.
bool InHud(int x, int y, int side) {
  // u and v place the pixel's centre across the tile, from 0 at the left or top to 1 at the right
  // or bottom.
  const double u = (x + 0.5) / side;
  const double v = (y + 0.5) / side;
  // A pixel's margin either way: the shader tests the pixel's centre too.
  const double margin = 1.0 / side;
  return u >= sim::kHudLeft - margin && u <= sim::kHudRight + margin && v >= sim::kHudTop - margin &&
         v <= sim::kHudBottom + margin;
}

bool LooksFogged(const std::uint8_t* rgb) {
  // Fog mixes 60% grey in: no channel can fall below that share of the grey.
  for (int i = 0; i < 3; ++i) {
    // The 2 levels of slack allow for rounding. A single channel below the fogged floor is enough
    // to call the pixel unfogged.
    if (rgb[i] + 2 < sim::kFogAmount * sim::kFogGrey[i] * 255.0f) return false;
  }
  return true;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

bool ReadTga(const std::string& path, Image& image, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  // The header bytes are: 0 (ID length) and 1 (colour-map type) must be 0; 2 is the image type, 2
  // for uncompressed true colour; 12 to 15 hold width and height little-endian; 16 holds bits per
  // pixel; bit 0x20 of byte 17 marks top-first rows.
  std::uint8_t header[18];
  if (!file.read(reinterpret_cast<char*>(header), 18)) {
    error = path + ": shorter than a TGA header";
    return false;
  }
  const int type = header[2];
  const int width = header[12] | header[13] << 8;
  const int height = header[14] | header[15] << 8;
  const int depth = header[16];
  const bool topFirst = (header[17] & 0x20) != 0;
  // A non-zero ID length is rejected rather than skipped, so the pixels always start right after
  // the 18 header bytes.
  if (header[0] != 0 || header[1] != 0 || type != 2 || (depth != 24 && depth != 32)) {
    error = path + ": not an uncompressed 24- or 32-bit true-colour TGA";
    return false;
  }
  const int bytes = depth / 8;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * bytes);
  if (!file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) {
    error = path + ": pixel data cut short";
    return false;
  }
  // Any trailing bytes, such as a footer, fail the file, so its size must be exactly the header
  // plus the pixels.
  if (file.peek() != std::char_traits<char>::eof()) {
    error = path + ": bytes after the pixel data";
    return false;
  }
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Bottom-first files are flipped, so image.rgb is always top first.
    const int sourceRow = topFirst ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* in = &pixels[(static_cast<std::size_t>(sourceRow) * width + x) * bytes];
      std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // TGA stores blue, green, red. The channels are swapped to RGB and any alpha byte is
      // dropped.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return true;
}

bool WriteTga(const std::string& path, const Image& image) {
  std::ofstream file(path, std::ios::binary);
  // Writes 32-bit top-first BGRA with opaque alpha. Width and height must fit in 16 bits.
  std::uint8_t header[18] = {};
  header[2] = 2;
  header[12] = static_cast<std::uint8_t>(image.width);
  header[13] = static_cast<std::uint8_t>(image.width >> 8);
  header[14] = static_cast<std::uint8_t>(image.height);
  header[15] = static_cast<std::uint8_t>(image.height >> 8);
  header[16] = 32;
  // 0x28 is the top-first flag 0x20 plus 8 alpha bits.
  header[17] = 0x28;
  file.write(reinterpret_cast<const char*>(header), 18);
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    const char pixel[4] = {static_cast<char>(image.rgb[i + 2]), static_cast<char>(image.rgb[i + 1]),
                           static_cast<char>(image.rgb[i]), static_cast<char>(255)};
    file.write(pixel, 4);
  }
  // Writes are not checked one by one. A failed open or any failed write leaves the stream false
  // here.
  return static_cast<bool>(file);
}

bool ReadInfo(const std::string& path, MapInfo& info, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  // The library's own reader and rules: a folder passes only if its grid is
  // one a run could have written (a positive finite cell size, every centre
  // one cell from its neighbours in the README's order).
  InfoFile parsed;
  std::string why;
  // A parse failure, an unfinished file and an inconsistent grid each return with their reason.
  // The fields of info are set only after all three checks pass.
  if (!ParseInfoFile(ReadWhole(path), &parsed, &why)) {
    error = path + ": " + why;
    return false;
  }
  if (!parsed.Complete()) {
    // Only the first unfinished entry is named.
    error = path + ": unfinished: " + parsed.unfinished.front();
    return false;
  }
  if (!InfoGridConsistent(parsed, &why)) {
    error = path + ": " + why;
    return false;
  }
  // The tile side in pixels is the screen height, and the cell count is stored as a float to match
  // MapInfo.
  info.screenHeight = parsed.tileSide;
  info.gridAmount = static_cast<float>(parsed.cells);
  info.cellSize = parsed.cellSize;
  info.rows.clear();
  // The rows are rebuilt from scratch, so an info passed in twice keeps no old centres.
  for (const std::vector<InfoCentre>& row : parsed.rows) {
    std::vector<std::pair<float, float>>& centres = info.rows.emplace_back();
    for (const InfoCentre& centre : row) centres.emplace_back(centre.x, centre.z);
  }
  return true;
}

Image RenderTile(float cameraX, float cameraZ, float cellSize, int side, bool fog) {
  Image image;
  image.width = side;
  image.height = side;
  image.rgb.resize(static_cast<std::size_t>(side) * side * 3);
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      double x, z;
      PixelToWorld(cameraX, cameraZ, cellSize, side, column, row, x, z);
      sim::GroundColour colour = sim::GroundAt(static_cast<float>(x), static_cast<float>(z));
      float channels[3] = {colour.r, colour.g, colour.b};
      std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(row) * side + column) * 3];
      for (int i = 0; i < 3; ++i) {
        // Fog blends kFogAmount of grey into each channel before rounding, the same mix
        // LooksFogged tests for.
        if (fog) channels[i] = channels[i] * (1.0f - sim::kFogAmount) + sim::kFogGrey[i] * sim::kFogAmount;
        out[i] = ToByte(channels[i]);
      }
    }
  }
  return image;
}

Result CheckMapFolder(const std::string& folder, const Options& options) {
  Result result;
  MapInfo info;
  std::string error;
  // Nothing else can be placed without info.txt, so its failure ends the check with that single
  // problem.
  if (!ReadInfo(folder + "/info.txt", info, error)) {
    result.problems.push_back(error);
    return result;
  }
  const int side = static_cast<int>(info.screenHeight);
  // A non-positive grid amount gives an empty grid, with no tiles expected or checked.
  const int count = info.gridAmount > 0.0f ? static_cast<int>(info.gridAmount) : 0;
  const double pixel = static_cast<double>(info.cellSize) / side;
  result.tilesExpected = count * count;
  // A row-count mismatch is reported, but checking goes on over the rows that exist.
  if (static_cast<int>(info.rows.size()) != count) {
    result.problems.push_back("info.txt has " + std::to_string(info.rows.size()) + " rows for a grid of " +
                              std::to_string(count));
  }

  std::set<std::pair<int, int>> found;
  std::error_code listError;
  // listError keeps a listing failure from throwing. A folder that cannot be opened yields no
  // entries, and every tile is then reported missing.
  for (const auto& entry : fs::directory_iterator(folder, listError)) {
    const std::string name = entry.path().filename().string();
    int row, column;
    if (name == "info.txt") continue;
    if (name == "run.txt") {
      // A folder that passes is one its run finished, with a run.txt that
      // agrees with its info.txt.
      RunRecord run;
      InfoFile parsed;
      std::string why;
      // run.txt is judged in three steps and only the first failing one is reported: it must
      // parse, be in the done state, and agree with info.txt.
      if (!ParseRunFile(ReadWhole(entry.path().string()), &run, &why)) {
        result.problems.push_back("run.txt " + why);
      } else if (run.state != RunState::kDone) {
        result.problems.push_back("run.txt is not done");
      } else if (ParseInfoFile(ReadWhole(folder + "/info.txt"), &parsed, &why) &&
                 !RunAgreesWithInfo(run, parsed, &why)) {
        result.problems.push_back(why);
      }
      continue;
    }
    // Tile names outside the grid count as extra files, as does every other unrecognised name.
    if (ParseTileFileName(name, &row, &column) && row < count && column < count) {
      found.insert({row, column});
    } else {
      ++result.extraFiles;
      result.problems.push_back("unexpected file " + name);
    }
  }

  // Decoded positions of each tile's outermost pixels, for the seams.
  struct Edges {
    double leftX, rightX, topZ, bottomZ;
  };
  std::map<std::pair<int, int>, Edges> edges;
  long long fogged = 0;
  // Rows beyond those listed in info.txt are not visited, so their tiles are neither reported
  // missing nor checked.
  for (int row = 0; row < count && row < static_cast<int>(info.rows.size()); ++row) {
    for (int column = 0; column < count; ++column) {
      if (!found.count({row, column})) {
        ++result.tilesMissing;
        result.problems.push_back("missing tile grid_" + std::to_string(row) + "_" + std::to_string(column) + ".tga");
        continue;
      }
      // A short info.txt row leaves no camera centre for the tile, so it cannot be placed.
      if (column >= static_cast<int>(info.rows[row].size())) {
        result.problems.push_back("info.txt row " + std::to_string(row) + " lacks column " + std::to_string(column));
        continue;
      }
      Image image;
      const std::string path = folder + "/grid_" + std::to_string(row) + "_" + std::to_string(column) + ".tga";
      if (!ReadTga(path, image, error)) {
        result.problems.push_back(error);
        continue;
      }
      // A tile of the wrong size is not checked at all, since placement assumes side pixels per
      // cell.
      if (image.width != side || image.height != side) {
        result.problems.push_back(path + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                  ", not " + std::to_string(side) + " square");
        continue;
      }
      // This count covers tiles read at the right size, before any pixel test.
      ++result.tilesChecked;
      const auto [cameraX, cameraZ] = info.rows[row][column];
      std::vector<bool> clipped;
      if (options.brightnessLevels > 0) {
        // The tile's brightness: the blue it shows against the blue that
        // names each pixel's block, the most common difference.
        std::map<int, int> counts;
        // Every seventh pixel is sampled each way, so a side of 700 gives 100 by 100 samples.
        // Differences can be negative for a darkened frame.
        for (int y = 0; y < side; y += 7) {
          for (int x = 0; x < side; x += 7) {
            double wx, wz;
            PixelToWorld(cameraX, cameraZ, info.cellSize, side, x, y, wx, wz);
            const int expectedBlue =
                static_cast<int>(std::lround(sim::GroundAt(static_cast<float>(wx), static_cast<float>(wz)).b * 255.0f));
            ++counts[image.rgb[(static_cast<std::size_t>(y) * side + x) * 3 + 2] - expectedBlue];
          }
        }
        int offset = 0, most = 0;
        // Only differences within brightnessLevels compete. On a tie the lower difference wins,
        // because the map is visited in ascending order and a count must exceed the best so far.
        // With levels 4, counts {-1: 3, 2: 40, 9: 50} give offset 2.
        for (const auto& [difference, count] : counts) {
          if (count > most && std::abs(difference) <= options.brightnessLevels) {
            most = count;
            offset = difference;
          }
        }
        // A pixel at either end of a channel's range was clipped: its place
        // cannot be read back.
        clipped.assign(image.rgb.size() / 3, false);
        // Clipping is looked for only when there is an offset to remove. Any channel at 0 or 255
        // marks the whole pixel.
        for (std::size_t pixel = 0; offset != 0 && pixel < clipped.size(); ++pixel) {
          for (int channel = 0; channel < 3; ++channel) {
            const std::uint8_t value = image.rgb[pixel * 3 + channel];
            if (value == 0 || value == 255) clipped[pixel] = true;
          }
        }
        // The offset is taken off every channel, not only blue, and the result is clamped to the
        // byte range.
        for (std::uint8_t& value : image.rgb) value = static_cast<std::uint8_t>(std::clamp(value - offset, 0, 255));
      }
      long long tileOff = 0;
      double leftSum = 0.0, rightSum = 0.0, topSum = 0.0, bottomSum = 0.0;
      int leftCount = 0, rightCount = 0, topCount = 0, bottomCount = 0;
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const std::uint8_t* rgb = &image.rgb[(static_cast<std::size_t>(y) * side + x) * 3];
          // Skipped pixels count in none of pixelsChecked, the fog fraction or the edge sums.
          if (options.hud && InHud(x, y, side)) continue;
          if (!clipped.empty() && clipped[static_cast<std::size_t>(y) * side + x]) continue;
          if (options.sparseRows && rgb[0] == sim::kSparseRowGrey && rgb[1] == sim::kSparseRowGrey &&
              rgb[2] == sim::kSparseRowGrey) {
            continue;
          }
          ++result.pixelsChecked;
          // Fog is counted for every checked pixel whatever mode follows, so fogFraction covers
          // them all.
          if (LooksFogged(rgb)) ++fogged;
          // With fog expected, positions are not decoded, so only the fog count matters.
          if (options.expectFog) continue;
          if (options.uniformGround) {
            for (int channel = 0; channel < 3; ++channel) {
              // A pixel is off when any channel lies more than one level from the uniform colour.
              if (std::abs(rgb[channel] - sim::kUniformGround[channel]) > 1) {
                ++tileOff;
                break;
              }
            }
            continue;
          }
          double expectedX, expectedZ;
          PixelToWorld(cameraX, cameraZ, info.cellSize, side, x, y, expectedX, expectedZ);
          const Decoded decoded = Decode(rgb, expectedX, expectedZ);
          // The error is the larger of the two axis errors. A wrong block raises it to at least
          // one whole block.
          double errorWorld = std::max(std::fabs(decoded.x - expectedX), std::fabs(decoded.z - expectedZ));
          if (!decoded.blockMatches) errorWorld = std::max(errorWorld, static_cast<double>(sim::kGroundBlock));
          result.worstErrorWorld = std::max(result.worstErrorWorld, errorWorld);
          // For example, with a pixel of 0.5 world units and tolerance 1, an error of 0.6 is 1.2
          // pixels and counts as off.
          if (errorWorld / pixel > options.tolerancePixels) ++tileOff;
          // Edge sums use the decoded positions, not the expected ones, so a shifted tile shows up
          // at its seams.
          if (x == 0) {
            leftSum += decoded.x;
            ++leftCount;
          }
          if (x == side - 1) {
            rightSum += decoded.x;
            ++rightCount;
          }
          if (y == 0) {
            topSum += decoded.z;
            ++topCount;
          }
          if (y == side - 1) {
            bottomSum += decoded.z;
            ++bottomCount;
          }
        }
      }
      // Averages over the edge's pixels checked.
      const auto average = [](double sum, int count) { return count > 0 ? sum / count : 0.0; };
      // An edge with no checked pixels averages to 0.0.
      edges[{row, column}] = {average(leftSum, leftCount), average(rightSum, rightCount), average(topSum, topCount),
                              average(bottomSum, bottomCount)};
      result.pixelsOff += tileOff;
      if (tileOff > 0) {
        result.problems.push_back(path + ": " + std::to_string(tileOff) + " pixels off the ground by more than " +
                                  std::to_string(options.tolerancePixels) + " pixel");
      }
    }
  }
  // pixel comes from info.txt's cellSize / side, which is the same for every tile.
  result.worstErrorPixels = result.worstErrorWorld / pixel;
  result.fogFraction = result.pixelsChecked ? static_cast<double>(fogged) / result.pixelsChecked : 0.0;

  if (!options.expectFog) {
    // Column c + 1 lies towards +x, which is left on screen: its rightmost
    // pixel column should sit one pixel beyond the leftmost one of column c.
    // Row r + 1 lies towards +z, which is up: its bottom pixel row should sit
    // one pixel beyond the top one of row r.
    auto seam = [pixel](double gap) { return std::fabs(std::fabs(gap) - pixel) / pixel; };
    // Each neighbouring pair is compared once, from the tile with the lower column or row.
    for (const auto& [key, edge] : edges) {
      const auto left = edges.find({key.first, key.second + 1});
      if (left != edges.end()) {
        result.worstSeamPixels = std::max(result.worstSeamPixels, seam(edge.leftX - left->second.rightX));
      }
      const auto above = edges.find({key.first + 1, key.second});
      if (above != edges.end()) {
        result.worstSeamPixels = std::max(result.worstSeamPixels, seam(edge.topZ - above->second.bottomZ));
      }
    }
    if (result.worstSeamPixels > options.tolerancePixels) {
      result.problems.push_back("seam between neighbouring tiles of " + std::to_string(result.worstSeamPixels) +
                                " pixels");
    }
  } else if (result.pixelsChecked > 0 && result.fogFraction < 0.99) {
    result.problems.push_back("fog expected but only " + std::to_string(result.fogFraction * 100.0) +
                              "% of the pixels look fogged");
  }
  // Without fog expected, more than 90% fogged pixels is a failure of its own, besides any
  // placement errors.
  if (!options.expectFog && result.pixelsChecked > 0 && result.fogFraction > 0.9) {
    result.problems.push_back("the tiles look fogged");
  }
  return result;
}

std::string Describe(const Result& result) {
  char line[512];
  // snprintf cuts the summary at 511 characters. Problems are appended afterwards, one per
  // indented line, so none of them are cut.
  std::snprintf(line, sizeof line,
                "%d of %d tiles checked, %d missing, %d extra files; worst error %.3f world units (%.3f pixels); "
                "worst seam %.3f pixels; %lld of %lld pixels off; %.1f%% fogged",
                result.tilesChecked, result.tilesExpected, result.tilesMissing, result.extraFiles,
                result.worstErrorWorld, result.worstErrorPixels, result.worstSeamPixels, result.pixelsOff,
                result.pixelsChecked, result.fogFraction * 100.0);
  std::string text = line;
  for (const std::string& problem : result.problems) text += "\n  problem: " + problem;
  return text;
}

}  // namespace checker
